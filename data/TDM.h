#pragma once

#include "data/AgreementBalances.h"
#include "data/AgreementSearch.h"
#include "data/ChangeFollower.h"
#include "data/DeskDay.h"
#include "data/Payments.h"
#include "data/RentalRules.h"
#include "data/THZQuery.h"
#include "data/ToolAvailability.h"
#include "data/ToolLife.h"
#include "dataset/ChangeListener.h"
#include "dataset/DataSource.h"
#include "dataset/DatabaseConnection.h"
#include "dataset/UpdateSql.h"

#include <QStringList>
#include <QTimer>
#include <QVariant>
#include <functional>
#include <map>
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
    // The money of the current agreement, details of the list like its positions and open
    // while the agreement page is: its payments (shown) and its other charges.
    THZQuery qrAgrPay{QStringLiteral("qrAgrPay"), &DB};
    DataSource dsAgrPay{QStringLiteral("dsAgrPay")};
    THZQuery qrAgrChrg{QStringLiteral("qrAgrChrg"), &DB};

    // Every dataset of the module, in order.
    std::vector<Dataset*> datasets();
    // Which tools the saved agreements hold; what the inventory's state column shows.
    ToolAvailability& availability() { return m_availability; }
    // The agreements' marks, the status line's counts, the filters' rules and the counter's
    // checks, at the moment of the availability.
    DeskDay& deskDay() { return m_deskDay; }
    // The tools' repairs and write-offs.
    ToolLife& toolLife() { return m_toolLife; }
    // The agreements list's search, which the list's filter follows.
    AgreementSearch& agreementSearch() { return m_search; }
    // The commands of a tool's life, for the tool at `at` (the desk's clock), each refused with a
    // DatabaseError naming the reason: sending to repair a tool that an open agreement holds in
    // those days, writing off one that is out. The tools' states follow at once.
    void sendToolToRepair(qint64 tool, const QDateTime& from, const QDateTime& until, const QString& note);
    void bringToolBackFromRepair(qint64 tool, const QDateTime& at);
    void writeToolOff(qint64 tool, const QDateTime& at, const QString& reason);
    // Puts the client on the stop-list or takes them off it (ClientCard::setStop, clearStop).
    void setClientStop(qint64 client, const QString& reason);
    void clearClientStop(qint64 client);

    // The desk's rules for money, read at opening and again after every change.
    const RentalRules& rules() const { return m_rules; }
    // Writes the rules ("Правила расчёта") and counts every balance anew by them. Raises a
    // DatabaseError (rules that cannot be kept: RentalRules::fault()).
    void setRules(const RentalRules& rules);
    // Every agreement's balance, for the list's "К оплате" and the status line's debt.
    AgreementBalances& balances() { return m_balances; }
    // The current agreement's balance as the agreement page shows it: its dates and deposit as
    // being edited, its positions, payments and charges as the page's datasets hold them (the
    // kept balance when they are closed); nothing without a current agreement.
    std::optional<AgreementBalance> currentBalance();
    // "Начислено: … · Оплачено: … · К оплате: … · Залог: …" of the current agreement at the
    // desk's moment; empty without one, the refusal's text when a sum is beyond money's range.
    QString currentBalanceLine();
    // Takes a payment for the current agreement (saving its pending edits first, so that a new
    // agreement has its key): kind, amount, note, at the current time by this desk. Raises a
    // DatabaseError with the reason it is refused; nothing is written then.
    void addPayment(PaymentKind kind, Money amount, const QString& note);
    // After money of the agreement was written outside the datasets (a payment, a return):
    // its balance, its tools, the page's datasets and, when the agreement's row changed, the
    // list are read again.
    void moneyChanged(qint64 agreement, bool agreementRowChanged);
    // The question before the client goes into a new agreement: an overdue agreement of theirs
    // or a debt; empty when there is none.
    QString clientQuestion(const QVariant& client);
    // The rules and every balance read again (at opening, after another desk's change, F5).
    void readMoney();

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
    // Hears the server tell that another desk changed a table, or the file that another
    // program committed.
    ChangeListener& changes() { return *m_changes; }
    // Follows the change log (a database with addition 2): reads what changed since the desk's
    // place in it and reads only those rows again, each dataset that reads a changed table
    // placing its rows as a save would, and the rows that look up a changed row showing it; a
    // row being edited (or a master row whose details are) waits for the next time. When the
    // log cannot be followed, every list is read again once. Runs afterReread when agreements
    // changed.
    void followChanges();
    bool followsLog() const { return m_followLog; }
    const ChangeFollower& follower() const { return m_follower; }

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
    void qrRntAgrLstCalcFields(Dataset& DataSet);
    void qrAgrPayCalcFields(Dataset& DataSet);
    // Inside the agreement's save: a higher deposit is recorded as taken, and setting
    // "Возвращен" settles the positions still out at that moment.
    void qrRntAgrLstAfterWrite(Dataset& DataSet);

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
    // The balance of the agreement read again (after a save or delete of it or of its money).
    void balanceChanged(const QVariant& agreement);

    // A client's or a tool's search texts changed: the filtered agreements list, while the
    // search is on, asks it again about every row (the agreements' rows themselves did not
    // change).
    void searchTextsChanged();
    // The tools' states and rows changed: the tools list shows them anew.
    void toolRowsChanged(const std::vector<qint64>& tools);

    ToolAvailability m_availability{DB};
    DeskDay m_deskDay{qrRntAgrLst, m_availability};
    ToolLife m_toolLife{DB};
    AgreementSearch m_search{DB};
    std::unique_ptr<ChangeListener> m_changes;
    bool m_followLog = false;
    ChangeFollower m_follower;
    std::map<Dataset*, std::vector<qint64>> m_waiting; // keys left for later, by dataset
    QTimer m_retry;
    bool m_numbering = false; // the module gives a new agreement its number
    RentalRules m_rules;
    AgreementBalances m_balances;
    Money m_depositBefore;       // the deposit of the agreement being saved, as it was saved before
    QVariant m_deletedAgreement; // the key of the agreement being deleted
    QString m_openingNotice;
};

// The one data module of the running program.
extern TDM* DM;

} // namespace arenda
