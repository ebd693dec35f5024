#pragma once

#include <QIcon>

namespace arenda {

// The pictures of the commands that move rows between the program and files, drawn for the
// program (16 x 16): the books' and the lists' export and import, and the tools' labels.
namespace CommandIcons {

QIcon exportIcon(); // a sheet with an arrow leaving it
QIcon importIcon(); // a sheet with an arrow coming into it
QIcon labelsIcon(); // a label with the bars of a barcode

} // namespace CommandIcons

} // namespace arenda
