#pragma once

#include "tests/support/DeskFile.h"

#include <QString>

class QWidget;

namespace testsupport {

// The program started on a desk's database as a clerk starts it (--db, the password from the
// environment), its messages forgotten and its moment set to deskMoment(); ended with the
// object.
struct RunningProgram
{
    explicit RunningProgram(const DeskFile& desk);
    ~RunningProgram();
    RunningProgram(const RunningProgram&) = delete;
    RunningProgram& operator=(const RunningProgram&) = delete;
};

// Types text key by key (any alphabet), as the keyboard sends it.
void typeText(QWidget* widget, const QString& text);

} // namespace testsupport
