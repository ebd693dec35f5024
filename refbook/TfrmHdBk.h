#pragma once

#include "dataset/DataSource.h"

#include <QDialog>
#include <QStringList>
#include <QVariant>
#include <functional>
#include <memory>

class QAction;
class QMenu;
class QModelIndex;
class QPainter;
class QStyleOptionViewItem;

namespace Ui {
class TfrmHdBk;
}

class QToolButton;

namespace arenda {

class DBGrid;
class Dataset;

// The reference-book dialog: browses, edits, searches and picks from the dataset its caller
// hands it. One instance lives for the whole program and is set up anew at each showing.
class TfrmHdBk : public QDialog
{
    Q_OBJECT
public:
    explicit TfrmHdBk(QWidget* parent = nullptr);
    ~TfrmHdBk() override;

    // Shows the dialog modally on the dataset with one column per field. In picker mode
    // (ResultField given) the result is the chosen record's ResultField value; otherwise, and
    // whenever no record was confirmed or the value is null, it is the integer 0.
    QVariant ShowRefBook(Dataset* DataSet, const QStringList& FieldNames, const QStringList& Titles,
                         const QString& Caption, const QString& KeyField, const QString& ResultField,
                         const QString& IconField = QString(), bool ShowExport = false);

    // The next showing offers "Импорт" (btImport), which runs the command after the pending edit
    // is saved; a showing without it offers none.
    void setNextImport(std::function<void()> command);
    // The next showing offers "Карточка" (btCard, also a double-click with Ctrl), which shows
    // the current row's card for its key after the pending edit is saved.
    void setNextCard(std::function<void(const QVariant& key)> command);

    // The form's components.
    Ui::TfrmHdBk* form() const { return ui.get(); }
    QMenu* pmFind() const { return m_pmFind; }
    DataSource DtSourc{QStringLiteral("DtSourc")};
    DataSource ds_lcb{QStringLiteral("ds_lcb")};

    // State of the showing.
    const QStringList& FieldNames() const { return m_fieldNames; }
    const QString& KeyField() const { return m_keyField; }
    const QString& ResultField() const { return m_resultField; }
    const QString& IconField() const { return m_iconField; }
    int IconColumn() const { return m_iconColumn; }
    bool RecordChosen() const { return m_recordChosen; }

    // Handlers.
    void dbgDblClick();
    void btOkClick();
    void btCancelClick();
    void dbgColumnMoved(int from, int to);
    void btDelClick();
    void btAddClick();
    void dbgDrawColumnCell(DBGrid* grid, QPainter* painter, const QStyleOptionViewItem& option,
                           const QModelIndex& index);
    void dbgEditButtonClick();
    // Posts a pending edit; false (the error shown) when the record cannot be saved.
    bool FormClose();
    void FormActivate() {}
    void lbFindClick();
    void SearchColumnClick(QAction* sender);
    void btExportClick();
    void btImportClick();
    void btCardClick();

    void done(int result) override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void setUpForm();
    static QIcon drawnImage(int index);

    std::unique_ptr<Ui::TfrmHdBk> ui;
    QMenu* m_pmFind = nullptr;
    QStringList m_fieldNames;
    QString m_keyField;
    QString m_resultField;
    QString m_iconField;
    int m_iconColumn = -1;
    bool m_recordChosen = false;
    std::function<void()> m_nextImport;
    std::function<void()> m_import; // of the showing
    std::function<void(const QVariant& key)> m_nextCard;
    std::function<void(const QVariant& key)> m_card; // of the showing
    QToolButton* m_btCard = nullptr;
};

// The one reference-book dialog of the running program.
extern TfrmHdBk* frmHdBk;

} // namespace arenda
