#pragma once

#include "data/ImportColumns.h"

#include <QDialog>
#include <QList>
#include <memory>

class QComboBox;

namespace Ui {
class TfrmImport;
}

namespace arenda {

class Import;
class TDM;

// The import's preview: the file's kind, encoding and separator, which column of the file fills
// which column of the program (the user may choose another), and every row with what will
// become of it and why. "Импортировать" writes the good rows in one transaction and reads the
// data module's lists again; "Отмена" imports nothing; the refused and skipped rows can be
// saved as a CSV report.
class TfrmImport : public QDialog
{
    Q_OBJECT
public:
    TfrmImport(TDM& dm, ImportKind kind, QWidget* parent = nullptr);
    ~TfrmImport() override;

    // Asks for the file (through the dialog seam), reads it and shows the preview modally.
    // Returns the number of rows imported (0 when the user imported nothing); a file that cannot
    // be read is told in an error box.
    static int RunImport(TDM& dm, ImportKind kind, QWidget* parent);
    // Reads the file and shows the preview modally; the rows imported.
    int ShowImport(const QString& fileName);

    Ui::TfrmImport* form() const { return ui.get(); }
    Import* import() const { return m_import.get(); }
    // The choice of the file's column for each column of the program ("(нет)" first).
    const QList<QComboBox*>& columnChoices() const { return m_choices; }

    // Handlers.
    void cbColumnChange();
    void cbOnlyBadClick();
    void btImportClick();
    void btReportClick();

private:
    void recheck();
    void showSummary();

    class PreviewModel;
    std::unique_ptr<Ui::TfrmImport> ui;
    TDM& m_dm;
    ImportKind m_kind;
    std::unique_ptr<Import> m_import;
    PreviewModel* m_model = nullptr;
    QList<QComboBox*> m_choices;
    int m_imported = 0;
};

} // namespace arenda
