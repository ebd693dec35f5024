#pragma once

#include <QString>
#include <stdexcept>

namespace arenda {

// An assignment of settings between objects that cannot take each other's settings. The
// message is what the user sees.
class AssignError : public std::runtime_error
{
public:
    explicit AssignError(const QString& message) : std::runtime_error(message.toStdString()) {}
};

// An object whose settings can be copied from another object: a class that can take the
// settings of another overrides Assign; the standard assignment refuses with an AssignError.
class Persistent
{
public:
    virtual ~Persistent() = default;
    virtual QString className() const = 0;
    virtual void Assign(const Persistent& source);

protected:
    // The source as an object of class T, whose settings an override of Assign copies; any
    // other source is refused as the standard assignment refuses it.
    template <class T> const T& assignedFrom(const Persistent& source) const
    {
        if (const auto* other = dynamic_cast<const T*>(&source))
            return *other;
        refuse(source);
    }

private:
    [[noreturn]] void refuse(const Persistent& source) const;
};

} // namespace arenda
