#pragma once

#include "data/ChangeHistory.h"

#include <QDialog>
#include <memory>
#include <vector>

namespace Ui {
class TfrmHistory;
}

namespace arenda {

class Dataset;
class SqlConnection;

// "История изменений": the changes of one record from the change log, a line a changed field
// with its title, the old and the new value, who made the change and when, oldest first.
class TfrmHistory : public QDialog
{
    Q_OBJECT
public:
    explicit TfrmHistory(QWidget* parent = nullptr);
    ~TfrmHistory() override;

    // Fills the window with the changes of the subject named.
    void setLines(const QString& subject, const std::vector<ChangeHistory::Line>& lines);
    Ui::TfrmHistory* form() const { return ui.get(); }

    // The changes of the dataset's current row (its key in the table its statement reads first),
    // and of an agreement with its positions, payments and charges; shown modally. A database
    // without a change log, or a row not saved yet, is said so in a message instead. Returns the
    // window shown, or nullptr.
    static std::unique_ptr<TfrmHistory> forRow(QWidget* parent, Dataset& dataset);
    static std::unique_ptr<TfrmHistory> forAgreement(QWidget* parent, Dataset& agreements);
    static void showRow(QWidget* parent, Dataset& dataset);
    static void showAgreement(QWidget* parent, Dataset& agreements);

private:
    static std::unique_ptr<TfrmHistory> make(QWidget* parent, Dataset& dataset, bool agreement);

    std::unique_ptr<Ui::TfrmHistory> ui;
};

} // namespace arenda
