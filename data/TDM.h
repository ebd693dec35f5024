#pragma once

#include "data/DeskDay.h"
#include "data/THZQuery.h"
#include "data/ToolAvailability.h"
#include "dataset/ChangeListener.h"
#include "dataset/DataSource.h"
#include "dataset/DatabaseConnection.h"
#include "dataset/UpdateSql.h"

#include <QStringList>
#include <QVariant>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace arenda {

// The data module: the connection, one long-lived dataset per table with its data source,
// the shared image list, and the rules that hold whichever window changes the data.
class TDM
{
public:
    TDM();
    ~TDM();
    TDM(const TDM&) = delete;
    TDM& operator=(const TDM&) = delete;

    // Components, in the module's order.
    DatabaseConnection DB; // the file, or a database on a server
    THZQuery tbClnt{QStringLiteral("tbClnt"), &DB};
    DataSource dsClnt{QStringLiteral("dsClnt")};
    THZQuery tbBrnd{QStringLiteral("tbBrnd"), &DB};
    THZQuery tbTp{QStringLiteral("tbTp"), &DB};
    THZQuery qrRntObj{QStringLiteral("qrRntObj"), &DB};
    DataSource dsRntObj{QStringLiteral("dsRntObj")};
    UpdateSql usRntObj;
    THZQuery qrRntAgrLst{QStringLiteral("qrRntAgrLst"), &DB};
    DataSource dsRntAgrLst{QStringLiteral("dsRntAgrLst")};
    THZQuery qrAgrObj{QStringLiteral("qrAgrObj"), &DB};
    DataSource dsArgObj{QStringLiteral("dsArgObj")};

    // Every dataset of the module, in order.
    std::vector<Dataset*> datasets();
    // Which tools the saved agreements hold; what the inventory's state column shows.
    ToolAvailability& availability() { return m_availability; }
    // The agreements' marks, the status line's counts, the filters' rules and the counter's
    // checks, at the moment of the availability.
    DeskDay& deskDay() { return m_deskDay; }

    // Connects to settings().DBPath with settings().DBPassword, checks the version and opens
    // the six datasets. ErrorText is empty on success and holds the message to show otherwise;
    // raises nothing.
    void OpenDB(QString& ErrorText);
    // What OpenDB has to tell the user once it opened the database: that it upgraded the file
    // for this version of the program (after a backup beside it); empty when nothing.
    const QString& openingNotice() const { return m_openingNotice; }
    // Told how far the upgrade of a file on opening has come, 0–100 (a wait window's progress).
    std::function<void(int percent)> upgradeProgress;
    // The open database cannot be written; the datasets refuse every change.
    bool isReadOnly() const { return DB.isConnected() && DB.isReadOnly(); }
    // Re-reads the datasets that read one of the tables and are in browse state, with every
    // dataset that shows their rows in detail, keeping each one's current row; a dataset being
    // edited (or whose details are) is left alone. Then runs afterReread.
    void rereadTables(const QStringList& tables);
    // Called after datasets were re-read because another desk changed the database, so that
    // the windows recount what they show from the rows.
    std::function<void()> afterReread;
    // Hears the server tell that another desk changed a table (nothing for a file).
    ChangeListener& changes() { return *m_changes; }

    // Posts the dataset when it is open and being edited or inserted.
    static void PostIfEditing(Dataset* dataSet);
    // A new agreement that nobody changed since it was added (its defaults are no change).
    bool isUntouchedNewAgreement() const;
    // Refuses a tool that the current agreement already has a position for, a pending one
    // included: "Инструмент «…» уже есть в этом договоре.", named as its position names it.
    void checkToolNotInAgreement(const QVariant& tool);
    // The default when value is null; otherwise value converted to the default's type.
    static QVariant NVL(const QVariant& value, const QVariant& defaultValue);

    // Handlers.
    void DataModuleCreate();
    void tbClntCalcFields(Dataset& DataSet);
    void qrAgrObjCalcFields(Dataset& DataSet);
    void qrRntObjCalcFields(Dataset& DataSet);
    void qrRntObjBeforePost(Dataset& DataSet);
    void qrRntAgrLstNewRecord(Dataset& DataSet);
    void qrRntAgrLstBeforePost(Dataset& DataSet);
    void qrAgrObjBeforePost(Dataset& DataSet);
    void qrRntAgrLstAfterPost(Dataset& DataSet);
    void qrRntObjBeforeDelete(Dataset& DataSet);
    void qrRntAgrLstBeforeDelete(Dataset& DataSet);
    void qrAgrObjBeforeDelete(Dataset& DataSet);

private:
    void defineFields();
    // Upgrades a file of older additions after a backup; refuses newer additions, and older
    // ones on a server or a file that cannot be written (a DatabaseError with the sentence).
    void upgradeOnOpening(const QString& dbPath, const QString& password);
    static void confirmDelete(const QString& question);
    // A number that another agreement already has is kept only when the user says so.
    void checkNumberUnique(Dataset& DataSet);
    // The open agreements of the list, when it shows every agreement.
    std::optional<std::vector<ToolAvailability::OpenAgreement>> openAgreements();

    ToolAvailability m_availability{DB};
    DeskDay m_deskDay{qrRntAgrLst, m_availability};
    std::unique_ptr<ChangeListener> m_changes;
    bool m_numbering = false;    // the module gives a new agreement its number
    QVariant m_deletedAgreement; // the key of the agreement being deleted
    QString m_openingNotice;
};

// The one data module of the running program.
extern TDM* DM;

} // namespace arenda
