#pragma once

#include "dataset/Dataset.h"

#include <QPointer>
#include <QStringList>
#include <QWidget>
#include <functional>

class QFrame;
class QLabel;

namespace arenda {

class DataSource;
class TPopUpFormOptions;
class TPopUpGrid;
class TpelmoCustomDBLookupEdit;

// The drop-down list of the lookup edit: a borderless window that stays on top of the others,
// opens just below its lookup edit (its editor), shows the lookup dataset in a read-only grid,
// searches it for the text typed in the editor (optionally narrowing it with a record filter)
// and reports to the editor when a row is accepted (code 1), when the list is cancelled (code
// 3) and after every closing (code 2). Between a keystroke and the delayed search it shows its
// searching picture instead of the grid.
class TPopUpForm : public QWidget
{
    Q_OBJECT
public:
    // Called with a code and an always empty list of values.
    using CloseHandler = std::function<void(int code, const QStringList& values)>;

    TPopUpForm(TpelmoCustomDBLookupEdit* editor, int extraWidth, CloseHandler onClose);
    ~TPopUpForm() override;

    TPopUpGrid* grid() const { return m_grid; }
    QLabel* searchingPicture() const { return m_picture; }
    TPopUpFormOptions* options() const { return m_options; }

    void ApplyOptions(TPopUpFormOptions* options);
    // The editor's LookupDisplay, LookupDisplayIndex and lookup source.
    void setLookupDisplay(const QString& text);
    const QString& lookupDisplay() const { return m_displayText; }
    void setLookupDisplayIndex(int index);
    void setLookupSource(DataSource* source);

    void ShowPopup();
    void ClosePopup();
    // Searches the lookup dataset for the text (see TPopUpGrid::LocateText); Exact as there.
    bool Search(const QString& text, bool& Exact);
    void SetSearching(bool searching);
    // The popup's record filter, combined with the dataset's own filter handler.
    bool FilterRecord(Dataset& dataSet);

    bool UseFilterFeature = false;
    bool SearchOnlyFromBegin = true;
    bool FilterOnlyFromBegin = false;
    const QString& filterText() const { return m_filterText; }

private:
    // The record filter as the dataset holds it, so that the popup recognises its own filter.
    struct PopupFilter
    {
        TPopUpForm* popup;
        bool operator()(Dataset& dataSet) const { return popup->FilterRecord(dataSet); }
    };

    Dataset* gridDataset() const;
    void restoreFilter();

    TpelmoCustomDBLookupEdit* m_editor;
    int m_extraWidth;
    CloseHandler m_onClose;
    TPopUpFormOptions* m_options = nullptr;
    QString m_displayText;
    QFrame* m_panel = nullptr;
    TPopUpGrid* m_grid = nullptr;
    QLabel* m_picture = nullptr;
    QString m_filterText;
    QString m_filterUpper;
    Dataset::FilterHandler m_savedFilterHandler;
    bool m_savedFiltered = false;
    QString m_savedFilterText;
    bool m_opening = false;
};

} // namespace arenda
