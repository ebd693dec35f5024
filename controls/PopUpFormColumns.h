#pragma once

#include "controls/PopUpColumn.h"

#include <memory>
#include <vector>

class QObject;

namespace arenda {

class TPopUpFormOptions;

// The column definitions of the lookup popup's options, in order. Its owner is the lookup
// edit; it also knows the options object it belongs to.
class TPopUpFormColumns : public Persistent
{
public:
    TPopUpFormColumns(QObject* owner, TPopUpFormOptions* options);
    QString className() const override { return QStringLiteral("TPopUpFormColumns"); }
    // From another column list: every column is removed and a copy of each source column is
    // added in order; from anything else, the standard assignment.
    void Assign(const Persistent& source) override;

    QObject* owner() const { return m_owner; }
    TPopUpFormOptions* options() const { return m_options; }

    int count() const { return int(m_items.size()); }
    bool isEmpty() const { return m_items.empty(); }
    TPopUpColumn& items(int index) { return *m_items.at(std::size_t(index)); }
    const TPopUpColumn& items(int index) const { return *m_items.at(std::size_t(index)); }
    TPopUpColumn& add();
    void remove(int index);
    void clear() { m_items.clear(); }

private:
    QObject* m_owner;
    TPopUpFormOptions* m_options;
    std::vector<std::unique_ptr<TPopUpColumn>> m_items;
};

} // namespace arenda
