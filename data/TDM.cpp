#include "data/TDM.h"

#include "base/Dialogs.h"
#include "base/Settings.h"
#include "data/ChangeLog.h"
#include "data/ClientStanding.h"
#include "data/DatabaseUpgrade.h"
#include "data/Schema.h"
#include "data/Settlement.h"
#include "data/rstr.h"
#include "dataset/DatabaseError.h"
#include "dataset/DateTimeText.h"
#include "dataset/SqlDialect.h"

#include <algorithm>
#include <memory>

namespace arenda {

// Neither the constructor nor the destructor of TDM touches this pointer.
TDM* DM = nullptr;

TDM::TDM()
{
    m_changes = std::make_unique<ChangeListener>(DB);
    QObject::connect(m_changes.get(), &ChangeListener::tablesChanged, m_changes.get(),
                     [this](const QStringList& tables) {
                         try {
                             if (m_followLog && tables.contains(QStringLiteral("ChgLog")))
                                 followChanges();
                             else
                                 rereadTables(tables);
                         } catch (const DatabaseError&) {
                             // Not the user's action: a lost connection is told by the next one.
                         }
                     });
    // Rows left for later (being edited) are tried again a second later.
    m_retry.setSingleShot(true);
    m_retry.setInterval(1000);
    QObject::connect(&m_retry, &QTimer::timeout, m_changes.get(), [this] {
        try {
            followChanges();
        } catch (const DatabaseError&) {
            // Told by the next action.
        }
    });
    tbClnt.setSql(QStringLiteral("SELECT * FROM Clnt ORDER BY Nm;"));
    tbClnt.setSortFields({{QStringLiteral("Nm"), false}});
    dsClnt.setDataset(&tbClnt);

    tbBrnd.setSql(QStringLiteral("SELECT * FROM Brnd ORDER BY BrndNm;"));
    tbBrnd.setSortFields({{QStringLiteral("BrndNm"), false}});

    tbTp.setSql(QStringLiteral("SELECT * FROM Tp ORDER BY TpNm;"));
    tbTp.setSortFields({{QStringLiteral("TpNm"), false}});

    qrRntObj.setSql(QStringLiteral("SELECT RntObj.*\n"
                                   "FROM RntObj LEFT JOIN Tp ON Tp.TpID = RntObj.Tp "
                                   "LEFT JOIN Brnd ON Brnd.BrndID = RntObj.Brnd\n"
                                   "ORDER BY Tp.TpNm, Brnd.BrndNm, RntObj.Mdl;"));
    qrRntObj.setSortFields(
        {{QStringLiteral("luTp"), false}, {QStringLiteral("luBrnd"), false}, {QStringLiteral("Mdl"), false}});
    usRntObj.insertSql = QStringLiteral("INSERT INTO RntObj \n"
                                        "  (Tp, Brnd, Mdl, SN, RntPrc, Prc, Dpst)\n"
                                        "VALUES\n"
                                        "  (:Tp, :Brnd, :Mdl, :SN, :RntPrc, :Prc, :Dpst)");
    usRntObj.modifySql = QStringLiteral("UPDATE RntObj SET\n"
                                        "  Tp = :Tp,\n"
                                        "  Brnd = :Brnd,\n"
                                        "  Mdl = :Mdl,\n"
                                        "  SN = :SN,\n"
                                        "  RntPrc = :RntPrc,\n"
                                        "  Prc = :Prc,\n"
                                        "  Dpst = :Dpst\n"
                                        "WHERE\n"
                                        "  RntObjID = :OLD_RntObjID");
    usRntObj.deleteSql = QStringLiteral("DELETE FROM RntObj WHERE RntObjID = :OLD_RntObjID");
    qrRntObj.setUpdateSql(usRntObj);
    dsRntObj.setDataset(&qrRntObj);

    qrRntAgrLst.setSql(QStringLiteral("SELECT * FROM RntAgr ORDER BY Dt Desc,N Desc;"));
    qrRntAgrLst.setSortFields({{QStringLiteral("Dt"), true}, {QStringLiteral("N"), true}});
    dsRntAgrLst.setDataset(&qrRntAgrLst);

    qrAgrObj.setSql(QStringLiteral("SELECT * FROM ArgObj WHERE Agr = :RntAgrID;"));
    qrAgrObj.setMasterSource(&dsRntAgrLst, QStringLiteral("RntAgrID"), QStringLiteral("Agr"));
    dsArgObj.setDataset(&qrAgrObj);

    qrAgrPay.setSql(QStringLiteral("SELECT * FROM AgrPay WHERE Agr = :RntAgrID ORDER BY Dt, AgrPayID;"));
    qrAgrPay.setMasterSource(&dsRntAgrLst, QStringLiteral("RntAgrID"), QStringLiteral("Agr"));
    qrAgrPay.setReadOnly(true); // a payment is taken through addPayment, never typed into the grid
    dsAgrPay.setDataset(&qrAgrPay);
    qrAgrChrg.setSql(QStringLiteral("SELECT * FROM AgrChrg WHERE Agr = :RntAgrID;"));
    qrAgrChrg.setMasterSource(&dsRntAgrLst, QStringLiteral("RntAgrID"), QStringLiteral("Agr"));
    qrAgrChrg.setReadOnly(true);

    defineFields();

    tbClnt.onCalcFields = [this](Dataset& ds) { tbClntCalcFields(ds); };
    qrAgrObj.onCalcFields = [this](Dataset& ds) { qrAgrObjCalcFields(ds); };
    qrRntObj.onCalcFields = [this](Dataset& ds) { qrRntObjCalcFields(ds); };
    qrRntObj.beforePost = [this](Dataset& ds) { qrRntObjBeforePost(ds); };
    qrRntAgrLst.onNewRecord = [this](Dataset& ds) { qrRntAgrLstNewRecord(ds); };
    qrRntAgrLst.beforePost = [this](Dataset& ds) { qrRntAgrLstBeforePost(ds); };
    qrAgrObj.beforePost = [this](Dataset& ds) { qrAgrObjBeforePost(ds); };
    qrRntAgrLst.afterPost = [this](Dataset& ds) { qrRntAgrLstAfterPost(ds); };
    // What the agreements hold changes with every saved or deleted agreement or position: that
    // agreement is read again.
    auto agreementChanged = [this](const QVariant& key) {
        if (key.isValid())
            m_availability.agreementChanged(key.toLongLong());
    };
    qrAgrObj.afterPost = [this, agreementChanged](Dataset& ds) {
        agreementChanged(ds.fieldByName(QStringLiteral("Agr"))->value());
        balanceChanged(ds.fieldByName(QStringLiteral("Agr"))->value());
    };
    qrAgrObj.afterDelete = [this, agreementChanged](Dataset&) {
        const QVariant agreement = qrRntAgrLst.isActive()
                                       ? qrRntAgrLst.fieldByName(QStringLiteral("RntAgrID"))->value()
                                       : QVariant();
        agreementChanged(agreement);
        balanceChanged(agreement);
    };
    qrRntAgrLst.afterDelete = [this, agreementChanged](Dataset&) {
        agreementChanged(m_deletedAgreement);
        balanceChanged(m_deletedAgreement);
        m_deletedAgreement = QVariant();
    };
    qrRntAgrLst.onCalcFields = [this](Dataset& ds) { qrRntAgrLstCalcFields(ds); };
    qrRntAgrLst.afterWrite = [this](Dataset& ds) { qrRntAgrLstAfterWrite(ds); };
    qrAgrPay.onCalcFields = [this](Dataset& ds) { qrAgrPayCalcFields(ds); };
    m_availability.setOpenAgreements([this] { return openAgreements(); });
    // The filters: "Только невозвращённые" and "Только свободные".
    qrRntAgrLst.setOnFilterRecord([](Dataset& ds) { return DeskDay::isNotReturned(ds); });
    qrRntObj.setOnFilterRecord([this](Dataset& ds) { return m_deskDay.isFree(ds); });
    qrRntObj.beforeDelete = [this](Dataset& ds) { qrRntObjBeforeDelete(ds); };
    qrRntAgrLst.beforeDelete = [this](Dataset& ds) { qrRntAgrLstBeforeDelete(ds); };
    qrAgrObj.beforeDelete = [this](Dataset& ds) { qrAgrObjBeforeDelete(ds); };

    DataModuleCreate();
}

TDM::~TDM()
{
    m_changes->stop();
    qrAgrObj.setMasterSource(nullptr, QString(), QString());
    qrAgrPay.setMasterSource(nullptr, QString(), QString());
    qrAgrChrg.setMasterSource(nullptr, QString(), QString());
}

void TDM::defineFields()
{
    auto key = [](Dataset& ds, const QString& name) {
        ds.addDataField(name, FieldKind::Integer)->setReadOnly(true);
    };
    auto text = [](Dataset& ds, const QString& name, int width) {
        Field* f = ds.addDataField(name, FieldKind::Text);
        if (width > 0)
            f->setDisplayWidth(width);
    };
    auto integer = [](Dataset& ds, const QString& name) { ds.addDataField(name, FieldKind::Integer); };
    auto money = [](Dataset& ds, const QString& name) { ds.addDataField(name, FieldKind::Money); };
    auto dateTime = [](Dataset& ds, const QString& name) { ds.addDataField(name, FieldKind::DateTime); };

    key(tbClnt, QStringLiteral("ClntID"));
    text(tbClnt, QStringLiteral("Nm"), 20);
    text(tbClnt, QStringLiteral("Psprt"), 20);
    text(tbClnt, QStringLiteral("Adr"), 20);
    text(tbClnt, QStringLiteral("Tel"), 10);
    tbClnt.addCalculatedField(QStringLiteral("InfStr"))->setComputedFromOwnRow(true);

    key(tbBrnd, QStringLiteral("BrndID"));
    text(tbBrnd, QStringLiteral("BrndNm"), 30);

    key(tbTp, QStringLiteral("TpID"));
    text(tbTp, QStringLiteral("TpNm"), 30);

    key(qrRntObj, QStringLiteral("RntObjID"));
    integer(qrRntObj, QStringLiteral("Tp"));
    integer(qrRntObj, QStringLiteral("Brnd"));
    text(qrRntObj, QStringLiteral("Mdl"), 0);
    text(qrRntObj, QStringLiteral("SN"), 0);
    money(qrRntObj, QStringLiteral("RntPrc"));
    money(qrRntObj, QStringLiteral("Prc"));
    money(qrRntObj, QStringLiteral("Dpst"));
    qrRntObj.addCalculatedField(QStringLiteral("clcState"));
    qrRntObj.addLookupField(QStringLiteral("luTp"), QStringLiteral("Tp"), &tbTp, QStringLiteral("TpID"),
                            QStringLiteral("TpNm"));
    qrRntObj.addLookupField(QStringLiteral("luBrnd"), QStringLiteral("Brnd"), &tbBrnd,
                            QStringLiteral("BrndID"), QStringLiteral("BrndNm"));

    key(qrRntAgrLst, QStringLiteral("RntAgrID"));
    dateTime(qrRntAgrLst, QStringLiteral("Dt"));
    text(qrRntAgrLst, QStringLiteral("N"), 0);
    integer(qrRntAgrLst, QStringLiteral("Clnt"));
    dateTime(qrRntAgrLst, QStringLiteral("IssDt"));
    dateTime(qrRntAgrLst, QStringLiteral("RtnDt"));
    qrRntAgrLst.addLookupField(QStringLiteral("luClnt"), QStringLiteral("Clnt"), &tbClnt,
                               QStringLiteral("ClntID"), QStringLiteral("Nm"));
    money(qrRntAgrLst, QStringLiteral("Dpst"));
    dateTime(qrRntAgrLst, QStringLiteral("FactRtnDt"));
    // What the agreement owes at the desk's moment, from the balances kept.
    qrRntAgrLst.addCalculatedField(QStringLiteral("clcToPay"), FieldKind::Money);

    key(qrAgrObj, QStringLiteral("ArgObjID"));
    integer(qrAgrObj, QStringLiteral("Agr"));
    integer(qrAgrObj, QStringLiteral("Obj"));
    qrAgrObj.addCalculatedField(QStringLiteral("clcObjInf"));
    money(qrAgrObj, QStringLiteral("RntPrc"));
    money(qrAgrObj, QStringLiteral("Prc"));
    money(qrAgrObj, QStringLiteral("Pay"));
    money(qrAgrObj, QStringLiteral("Dpst"));
    // The position's return and what it was charged then: written by the return (or by
    // "Возвращен" of its agreement), never typed.
    for (Field* f : {qrAgrObj.addDataField(QStringLiteral("RtnDt"), FieldKind::DateTime),
                     qrAgrObj.addDataField(QStringLiteral("Days"), FieldKind::Integer),
                     qrAgrObj.addDataField(QStringLiteral("LateDays"), FieldKind::Integer),
                     qrAgrObj.addDataField(QStringLiteral("Chrg"), FieldKind::Money),
                     qrAgrObj.addDataField(QStringLiteral("LateFee"), FieldKind::Money)})
        f->setReadOnly(true);

    // The payments and the other charges have the same columns; a payment has its kind too.
    for (THZQuery* ds : {&qrAgrPay, &qrAgrChrg}) {
        const bool payments = ds == &qrAgrPay;
        key(*ds, payments ? QStringLiteral("AgrPayID") : QStringLiteral("AgrChrgID"));
        integer(*ds, QStringLiteral("Agr"));
        dateTime(*ds, QStringLiteral("Dt"));
        if (payments)
            integer(*ds, QStringLiteral("Kind"));
        if (payments)
            ds->addCalculatedField(QStringLiteral("clcKind"))->setComputedFromOwnRow(true);
        money(*ds, QStringLiteral("Amt"));
        for (const char* name : {"Note", "Desk"})
            text(*ds, QLatin1String(name), 0);
    }
    // A position is for a tool, an agreement for a client: one without it is not saved.
    qrAgrObj.fieldByName(QStringLiteral("Obj"))->setRequired(true);
    qrRntAgrLst.fieldByName(QStringLiteral("Clnt"))->setRequired(true);

    // Messages name the fields by the titles the user sees in the grids, on the agreement page
    // and in the reference books.
    auto title = [](Dataset& ds, const char* name, const QString& label) {
        ds.fieldByName(QLatin1String(name))->setDisplayLabel(label);
    };
    title(tbClnt, "Nm", rstr::rs001());
    title(tbClnt, "Psprt", rstr::rs002());
    title(tbClnt, "Adr", rstr::rs003());
    title(tbClnt, "Tel", rstr::rs004());
    title(tbClnt, "InfStr", QStringLiteral("Клиент"));
    title(tbBrnd, "BrndNm", rstr::rs006());
    title(tbTp, "TpNm", rstr::rs006());
    for (const char* name : {"Tp", "luTp"})
        title(qrRntObj, name, QStringLiteral("Тип"));
    for (const char* name : {"Brnd", "luBrnd"})
        title(qrRntObj, name, QStringLiteral("Производитель"));
    title(qrRntObj, "Mdl", QStringLiteral("Модель"));
    title(qrRntObj, "SN", QStringLiteral("Сер.№"));
    title(qrRntObj, "RntPrc", QStringLiteral("Тариф (руб./сут.)"));
    title(qrRntObj, "Dpst", QStringLiteral("Залог"));
    title(qrRntObj, "Prc", QStringLiteral("Рын. стоимость"));
    title(qrRntObj, "clcState", QStringLiteral("Состояние"));
    title(qrRntAgrLst, "Dt", QStringLiteral("Дата"));
    title(qrRntAgrLst, "N", QStringLiteral("Номер"));
    for (const char* name : {"Clnt", "luClnt"})
        title(qrRntAgrLst, name, QStringLiteral("Клиент"));
    title(qrRntAgrLst, "IssDt", QStringLiteral("Выдано"));
    title(qrRntAgrLst, "RtnDt", QStringLiteral("Возврат по договору"));
    title(qrRntAgrLst, "FactRtnDt", QStringLiteral("Возврат по факту"));
    title(qrRntAgrLst, "Dpst", QStringLiteral("Залог"));
    title(qrAgrObj, "Agr", QStringLiteral("Договор"));
    for (const char* name : {"Obj", "clcObjInf"})
        title(qrAgrObj, name, QStringLiteral("Инструмент"));
    title(qrAgrObj, "RntPrc", QStringLiteral("Тариф (руб./сут.)"));
    title(qrAgrObj, "Pay", QStringLiteral("Оплачено"));
    title(qrAgrObj, "Prc", QStringLiteral("Рын. стоимость"));
    title(qrAgrObj, "Dpst", QStringLiteral("Залог"));
    title(qrRntAgrLst, "clcToPay", QStringLiteral("К оплате"));
    title(qrAgrObj, "RtnDt", QStringLiteral("Возвращён"));
    title(qrAgrObj, "Days", QStringLiteral("Суток"));
    title(qrAgrObj, "LateDays", QStringLiteral("Суток просрочки"));
    title(qrAgrObj, "Chrg", QStringLiteral("Начислено"));
    title(qrAgrObj, "LateFee", QStringLiteral("Просрочка"));
    title(qrAgrPay, "Dt", QStringLiteral("Дата"));
    title(qrAgrPay, "clcKind", QStringLiteral("Вид"));
    title(qrAgrPay, "Amt", QStringLiteral("Сумма"));
    title(qrAgrPay, "Note", QStringLiteral("Примечание"));
    title(qrAgrPay, "Desk", QStringLiteral("Касса"));
    title(qrAgrChrg, "Amt", QStringLiteral("Сумма"));
    title(qrAgrChrg, "Note", QStringLiteral("Примечание"));
}

std::vector<Dataset*> TDM::datasets()
{
    // The order matters to OpenDB and rereadTables. The tables that supply names come before the
    // datasets that look them up, tools come before the positions that describe them, and the
    // agreement list comes before its positions. A dataset missing here would be neither opened,
    // guarded, set read-only nor re-read.
    return {&tbClnt, &tbBrnd, &tbTp, &qrRntObj, &qrRntAgrLst, &qrAgrObj};
}

void TDM::DataModuleCreate()
{
    // Every query and table of the module gets the guard against failed saves and deletes.
    for (Dataset* ds : datasets())
        if (auto* guarded = dynamic_cast<THZQuery*>(ds))
            guarded->setGuarded(true);
    qrAgrPay.setGuarded(true);
    qrAgrChrg.setGuarded(true);
}

void TDM::OpenDB(QString& ErrorText)
{
    const QString dbPath = settings().DBPath;
    const QString password = settings().DBPassword;
    ErrorText.clear();
    m_changes->stop();
    auto version = std::make_unique<Dataset>(QStringLiteral("qrVer"), &DB);
    version->setSql(QStringLiteral("SELECT * FROM DBInfo"));
    try {
        DB.setDatabase(dbPath);
        DB.setPassword(password);
        DB.setStatementTimeout(settings().DBTimeout * 1000);
        DB.connect();
        version->open();
        const QString ver =
            version->isEmpty() ? QString() : version->fieldByName(QStringLiteral("Ver"))->asString();
        if (ver != QLatin1String(RequiredDbVersion))
            ErrorText = rstr::rs019();
        version.reset();
        // A file made by an earlier version is brought up to this one's additions, after a
        // backup; a server only by arenda-db upgrade.
        if (ErrorText.isEmpty())
            upgradeOnOpening(dbPath, password);
        // The desk follows the change log where the database has one, from its end on, and
        // the rows it changes carry the desk's name.
        m_followLog = ChangeLog::exists(DB);
        m_waiting.clear();
        if (m_followLog) {
            if (!DB.isReadOnly())
                ChangeLog::setSessionDesk(DB, settings().Desk, settings().User);
            m_follower.start(DB);
        }
        // A database that cannot be written is shown read-only: nothing is typed in vain.
        for (Dataset* ds : datasets())
            ds->setReadOnly(DB.isReadOnly());
        // In this order: tbClnt, tbBrnd, tbTp, qrRntObj, qrRntAgrLst, qrAgrObj. Those that depend
        // on no other dataset are read side by side.
        Dataset::openAll(datasets());
        // The desk's rules and every agreement's balance.
        readMoney();
        // On a server: the datasets follow what the other desks change, and so do the rules and
        // the balances.
        QStringList tables{QStringLiteral("ChgLog")};
        if (!m_followLog) {
            tables.clear();
            for (Dataset* ds : datasets())
                for (const QString& table : SqlDialect::tablesRead(ds->sql()))
                    if (!tables.contains(table))
                        tables << table;
            tables << QStringLiteral("AgrPay") << QStringLiteral("AgrChrg") << QStringLiteral("CalcRule");
        }
        m_changes->start(tables);
    } catch (const DatabaseError& e) {
        // Said at start-up, after which the program ends.
        ErrorText = e.endingMessage();
        version.reset();
        m_balances.clear();
        DB.disconnect();
    } catch (const std::exception& e) {
        ErrorText = QString::fromLocal8Bit(e.what());
        version.reset();
        DB.disconnect();
    }
}

void TDM::upgradeOnOpening(const QString& dbPath, const QString& password)
{
    m_openingNotice.clear();
    const int additions = readAdditionsVersion(DB);
    if (additions > KnownAdditions)
        throw DatabaseError(newerAdditionsMessage(additions));
    if (additions == KnownAdditions)
        return;
    if (!DB.canBackUp())
        throw DatabaseError(serverNotUpgradedMessage(dbPath));
    BackupProgress progress;
    progress.report = upgradeProgress;
    const UpgradeResult result = upgradeDatabase(DB, dbPath, password, progress);
    if (result.upgraded())
        m_openingNotice = upgradedMessage(result);
}

void TDM::rereadTables(const QStringList& tables)
{
    const std::vector<Dataset*> all = datasets();
    const auto detailsOf = [&all](Dataset* master) {
        std::vector<Dataset*> details;
        for (Dataset* ds : all)
            if (ds->masterSource() && ds->masterSource()->dataset() == master)
                details.push_back(ds);
        return details;
    };
    const auto reads = [&tables](Dataset* ds) {
        for (const QString& table : SqlDialect::tablesRead(ds->sql()))
            if (tables.contains(table, Qt::CaseInsensitive))
                return true;
        return false;
    };
    bool reread = false;
    // Another desk changed the rules or money: the rules and every balance are read again, and
    // the agreement page's money when it is open.
    static const QStringList MoneyTables = {QStringLiteral("RntAgr"), QStringLiteral("ArgObj"),
                                            QStringLiteral("AgrPay"), QStringLiteral("AgrChrg"),
                                            QStringLiteral("CalcRule")};
    if (std::any_of(MoneyTables.begin(), MoneyTables.end(),
                    [&tables](const QString& t) { return tables.contains(t, Qt::CaseInsensitive); })) {
        readMoney();
        for (Dataset* ds : {static_cast<Dataset*>(&qrAgrPay), static_cast<Dataset*>(&qrAgrChrg)})
            if (ds->isActive() && ds->state() == Dataset::State::Browse)
                ds->refresh();
        reread = true;
    }
    for (Dataset* ds : all) {
        if (!ds->isActive() || ds->state() != Dataset::State::Browse || !reads(ds))
            continue;
        const std::vector<Dataset*> details = detailsOf(ds);
        if (std::any_of(details.begin(), details.end(),
                        [](Dataset* d) { return d->isActive() && d->state() != Dataset::State::Browse; }))
            continue; // re-reading the master would save a detail's pending edit
        ds->refresh();
        reread = true;
    }
    if (!reread)
        return;
    m_availability.forget();
    if (afterReread)
        afterReread();
}

void TDM::followChanges()
{
    if (!m_followLog || !DB.isConnected())
        return;
    m_retry.stop();
    const ChangeFollower::Changes changes = m_follower.follow(DB);
    if (changes.lost) {
        m_waiting.clear();
        QStringList tables;
        for (Dataset* ds : datasets())
            tables << SqlDialect::tablesRead(ds->sql());
        rereadTables(tables);
        return;
    }
    const std::vector<Dataset*> all = datasets();
    const auto detailsEditing = [&all](Dataset* master) {
        return std::any_of(all.begin(), all.end(), [master](Dataset* d) {
            return d->masterSource() && d->masterSource()->dataset() == master && d->isActive() &&
                   d->state() != Dataset::State::Browse;
        });
    };
    std::map<QString, std::vector<qint64>> refreshed; // table -> keys read again
    for (Dataset* ds : all) {
        const QStringList read = SqlDialect::tablesRead(ds->sql());
        if (!ds->isActive() || read.isEmpty())
            continue;
        std::vector<qint64> keys = m_waiting[ds];
        const auto found = changes.keys.find(read.first());
        if (found != changes.keys.end())
            keys.insert(keys.end(), found->second.begin(), found->second.end());
        if (keys.empty())
            continue;
        if (!ds->canRefreshRows() || detailsEditing(ds)) {
            m_waiting[ds] = keys; // re-reading the master now would save a detail's pending edit
            continue;
        }
        m_waiting[ds] = ds->refreshRows(keys);
        auto& table = refreshed[read.first()];
        table.insert(table.end(), keys.begin(), keys.end());
    }
    // The rows that look up a changed row show it.
    for (Dataset* lookup : all) {
        const QStringList read = SqlDialect::tablesRead(lookup->sql());
        const auto found = read.isEmpty() ? refreshed.end() : refreshed.find(read.first());
        if (found == refreshed.end())
            continue;
        for (Dataset* ds : all)
            if (ds != lookup)
                ds->lookupRowsChanged(*lookup, found->second);
    }
    for (const qint64 agreement : changes.agreements)
        m_availability.agreementChanged(agreement);
    // The money: the rules when another desk changed them, else the balances of the agreements
    // whose rows changed; the payments and charges shown when they are the current agreement's.
    if (changes.keys.count(QStringLiteral("CalcRule")) > 0) {
        readMoney();
    } else {
        for (const qint64 agreement : changes.agreements)
            balanceChanged(agreement);
    }
    const QVariant current = qrRntAgrLst.isActive() && !qrRntAgrLst.isEmpty()
                                 ? qrRntAgrLst.fieldByName(QStringLiteral("RntAgrID"))->value()
                                 : QVariant();
    if (current.isValid() && changes.agreements.count(current.toLongLong()) > 0)
        for (Dataset* ds : {static_cast<Dataset*>(&qrAgrPay), static_cast<Dataset*>(&qrAgrChrg)})
            if (ds->isActive() && ds->state() == Dataset::State::Browse)
                ds->refresh();
    if (std::any_of(m_waiting.begin(), m_waiting.end(), [](const auto& w) { return !w.second.empty(); }))
        m_retry.start();
    // What the windows count from the rows (the status line) is about the agreements.
    if (!changes.agreements.empty() && afterReread)
        afterReread();
}

// A null, closed or merely browsed dataset needs nothing. Otherwise post runs the beforePost
// checks, so an exception can come out of here and the row is then not saved.
void TDM::PostIfEditing(Dataset* dataSet)
{
    if (dataSet && dataSet->isActive() && dataSet->state() != Dataset::State::Browse)
        dataSet->post();
}

QVariant TDM::NVL(const QVariant& value, const QVariant& defaultValue)
{
    if (!value.isValid() || value.isNull())
        return defaultValue;
    const int type = defaultValue.typeId();
    if (type == qMetaTypeId<Money>()) {
        if (value.typeId() == qMetaTypeId<Money>())
            return value;
        bool tooLarge = false;
        const auto m = Money::parse(value.toString(), QLocale::c(), &tooLarge);
        if (tooLarge)
            throw DatabaseError(QStringLiteral("Сумма %1 слишком велика.").arg(value.toString()));
        return QVariant::fromValue(m.value_or(Money()));
    }
    switch (type) {
    case QMetaType::Int:
        return QVariant(value.toInt());
    case QMetaType::UInt:
        return QVariant(value.toUInt());
    case QMetaType::Double:
    case QMetaType::Float:
        return QVariant(value.toDouble());
    case QMetaType::Bool:
        return QVariant(value.toBool());
    case QMetaType::QString:
        if (value.typeId() == qMetaTypeId<Money>())
            return QVariant(value.value<Money>().editText(programLocale()));
        return QVariant(value.toString());
    default:
        return value;
    }
}

// Joins the filled fields with "; ". With Nm "A", an empty Tel, Psprt "12" and Adr "B" the loop
// builds "A; 12; B; ", and cutting the last two characters leaves "A; 12; B". When all four are
// empty there is nothing to cut and InfStr becomes empty.
void TDM::tbClntCalcFields(Dataset& DataSet)
{
    QString s;
    for (const char* name : {"Nm", "Tel", "Psprt", "Adr"}) {
        const QString text = DataSet.fieldByName(QLatin1String(name))->asString();
        if (!text.isEmpty())
            s += text + QStringLiteral("; ");
    }
    if (s.size() >= 2)
        s.chop(2);
    DataSet.fieldByName(QStringLiteral("InfStr"))->setValue(s);
}

void TDM::qrAgrObjCalcFields(Dataset& DataSet)
{
    // The tool's row is read through the inventory's key index without moving its cursor, so
    // the inventory's current row (and a tool row being edited there) stays as it is.
    QString s;
    const QVariant obj = DataSet.fieldByName(QStringLiteral("Obj"))->value();
    // Looking up the key by itself tests whether the tool exists. With the inventory closed, no
    // tool chosen or an unknown one, the text stays empty but is still set, so no earlier text
    // remains.
    if (qrRntObj.isActive() && obj.isValid() &&
        qrRntObj.lookup(QStringLiteral("RntObjID"), obj, QStringLiteral("RntObjID")).isValid()) {
        // The value found is formatted by the tool's own field, so it reads here as it does in the
        // inventory.
        auto toolText = [&](const char* name) {
            return qrRntObj.findField(QLatin1String(name))
                ->textOf(qrRntObj.lookup(QStringLiteral("RntObjID"), obj, QLatin1String(name)));
        };
        // Each part brings its own trailing space and the last one is cut off. Type "Drill", no
        // manufacturer, model "M1" and SN "77" give "Drill M1 (SN: 77)".
        for (const char* name : {"luTp", "luBrnd", "Mdl"}) {
            const QString text = toolText(name);
            if (!text.isEmpty())
                s += text + QLatin1Char(' ');
        }
        const QString sn = toolText("SN");
        if (!sn.isEmpty())
            s += QStringLiteral("(SN: ") + sn + QStringLiteral(")") + QLatin1Char(' ');
        if (!s.isEmpty())
            s.chop(1);
    }
    DataSet.fieldByName(QStringLiteral("clcObjInf"))->setValue(s);
}

void TDM::qrRntObjCalcFields(Dataset& DataSet)
{
    // The tool's state from the saved agreements; a tool not saved yet has none.
    const QVariant tool = DataSet.fieldByName(QStringLiteral("RntObjID"))->value();
    if (tool.isValid())
        DataSet.fieldByName(QStringLiteral("clcState"))
            ->setValue(ToolAvailability::stateText(m_availability.state(tool.toLongLong())));
}

std::optional<std::vector<ToolAvailability::OpenAgreement>> TDM::openAgreements()
{
    // The agreements are all at hand while the list shows every one of them; each as saved (the
    // one being edited as it was read, a new one not yet).
    Dataset& ds = qrRntAgrLst;
    // In a filtered list agreements are missing, and their tools would seem to be free. No result
    // is therefore different from an empty one, which says that no agreement is open.
    if (!ds.isActive() || ds.isFiltered())
        return std::nullopt;
    const Field* key = ds.fieldByName(QStringLiteral("RntAgrID"));
    const Field* handedOut = ds.fieldByName(QStringLiteral("IssDt"));
    const Field* returnDue = ds.fieldByName(QStringLiteral("RtnDt"));
    const Field* returned = ds.fieldByName(QStringLiteral("FactRtnDt"));
    std::vector<ToolAvailability::OpenAgreement> open;
    // With no edit going on this is -1, which matches no row.
    const int editing = ds.isEditing() ? ds.currentIndex() : -1;
    for (int row = 0, rows = ds.recordCount(); row < rows; ++row) {
        // valueAt would give what has been typed into this row so far. The lookup by key gives the
        // saved values, so an unsaved return date does not free a tool yet. A new row without a
        // key is left out.
        if (row == editing) {
            const QVariant id = ds.valueAt(row, *key);
            if (id.isValid() && !ds.lookup(*key, id, *returned).isValid()) {
                const QVariant handOut = ds.lookup(*key, id, *handedOut);
                if (handOut.isValid())
                    open.push_back({id.toLongLong(), handOut.toDateTime(),
                                    ds.lookup(*key, id, *returnDue).toDateTime()});
            }
            continue;
        }
        // An agreement with an actual return date is closed and holds no tools.
        if (ds.valueAt(row, *returned).isValid())
            continue;
        const QVariant handOut = ds.valueAt(row, *handedOut);
        // Without a hand-out date nothing has left yet, so the hand-out date of an entry is always
        // valid. The return date due is not checked and may be an invalid QDateTime.
        if (!handOut.isValid())
            continue;
        open.push_back({ds.valueAt(row, *key).toLongLong(), handOut.toDateTime(),
                        ds.valueAt(row, *returnDue).toDateTime()});
    }
    return open;
}

void TDM::checkNumberUnique(Dataset& DataSet)
{
    // The number the module gives a new agreement (its key) is not asked about.
    if (m_numbering)
        return;
    const QString question = DeskDay::duplicateNumberQuestion(DataSet);
    if (!question.isEmpty() &&
        showMessage(MessageType::Confirmation, question, MessageButtons::YesNoDefaultNo) != Answer::Yes)
        throw SilentAbort();
}

void TDM::qrRntObjBeforePost(Dataset& DataSet)
{
    DeskDay::checkNotNegative(DataSet, {"RntPrc", "Dpst", "Prc"});
}

void TDM::qrRntAgrLstNewRecord(Dataset& DataSet)
{
    // Made and handed out now (each read of the clock on its own), no deposit, numbered when
    // saved. These values are the program's, not the user's: a new agreement with them alone
    // counts as unchanged.
    DataSet.fieldByName(QStringLiteral("Dt"))->setValue(currentDateTime());
    DataSet.fieldByName(QStringLiteral("IssDt"))->setValue(currentDateTime());
    DataSet.fieldByName(QStringLiteral("Dpst"))->setValue(QVariant::fromValue(Money()));
    DataSet.fieldByName(QStringLiteral("N"))->clear();
}

bool TDM::isUntouchedNewAgreement() const
{
    // A position typed for it is a change of it too. (None can have been saved: a position is
    // saved after its agreement.)
    return qrRntAgrLst.state() == Dataset::State::Insert && !qrRntAgrLst.isModified() &&
           !(qrAgrObj.isEditing() && qrAgrObj.isModified());
}

void TDM::checkToolNotInAgreement(const QVariant& tool)
{
    Dataset& positions = qrAgrObj;
    if (!positions.isActive() || !tool.isValid())
        return;
    const Field* obj = positions.fieldByName(QStringLiteral("Obj"));
    const Field* description = positions.fieldByName(QStringLiteral("clcObjInf"));
    for (int row = 0, rows = positions.recordCount(); row < rows; ++row)
        if (positions.valueAt(row, *obj) == tool)
            throw DatabaseError(QStringLiteral("Инструмент «%1» уже есть в этом договоре.")
                                    .arg(positions.displayTextAt(row, *description)));
}

void TDM::qrRntAgrLstBeforePost(Dataset& DataSet)
{
    DeskDay::checkNotNegative(DataSet, {"Dpst"});
    DeskDay::checkNotBefore(DataSet, "RtnDt", "IssDt");
    DeskDay::checkNotBefore(DataSet, "FactRtnDt", "IssDt");
    checkNumberUnique(DataSet);
    // The deposit as it was saved before, for the record of a higher one.
    const QVariant id = DataSet.fieldByName(QStringLiteral("RntAgrID"))->value();
    m_depositBefore = DataSet.state() == Dataset::State::Edit && id.isValid()
                          ? NVL(DataSet.lookup(QStringLiteral("RntAgrID"), id, QStringLiteral("Dpst")),
                                QVariant::fromValue(Money()))
                                .value<Money>()
                          : Money();
}

void TDM::qrAgrObjBeforePost(Dataset& DataSet)
{
    DeskDay::checkNotNegative(DataSet, {"RntPrc", "Pay", "Prc", "Dpst"});
}

void TDM::qrRntAgrLstAfterPost(Dataset& DataSet)
{
    m_availability.agreementChanged(DataSet.fieldByName(QStringLiteral("RntAgrID"))->asInteger());
    balanceChanged(DataSet.fieldByName(QStringLiteral("RntAgrID"))->value());
    // "Возвращен" set by hand settled the positions in the save: the page's positions show it.
    if (qrAgrObj.isActive() && qrAgrObj.state() == Dataset::State::Browse &&
        !DataSet.fieldByName(QStringLiteral("FactRtnDt"))->isNull())
        qrAgrObj.refresh();
    if (NVL(DataSet.fieldByName(QStringLiteral("N"))->value(), QString()).toString().isEmpty()) {
        Dataset::Handler saved = DataSet.afterPost;
        DataSet.afterPost = nullptr;
        m_numbering = true;
        try {
            DataSet.edit();
            DataSet.fieldByName(QStringLiteral("N"))
                ->setValue(DataSet.fieldByName(QStringLiteral("RntAgrID"))->asString());
            DataSet.post();
        } catch (...) {
            m_numbering = false;
            DataSet.afterPost = saved;
            throw;
        }
        m_numbering = false;
        DataSet.afterPost = saved;
    }
}

void TDM::confirmDelete(const QString& question)
{
    // Called from the beforeDelete handlers, where an exception stops the delete. Only Yes lets it
    // go on; when nobody can answer, showMessage returns No and the row stays.
    if (showMessage(MessageType::Confirmation, question, MessageButtons::YesNo) != Answer::Yes)
        throw SilentAbort();
}

void TDM::qrRntObjBeforeDelete(Dataset& DataSet)
{
    confirmDelete(rstr::rs009() + QStringLiteral(" <") +
                  DataSet.fieldByName(QStringLiteral("luTp"))->asString() + QLatin1Char(' ') +
                  DataSet.fieldByName(QStringLiteral("luBrnd"))->asString() + QLatin1Char(' ') +
                  DataSet.fieldByName(QStringLiteral("Mdl"))->asString() + QStringLiteral(">?"));
}

void TDM::qrRntAgrLstBeforeDelete(Dataset& DataSet)
{
    confirmDelete(rstr::rs009() + QStringLiteral(" < № ") +
                  DataSet.fieldByName(QStringLiteral("N"))->asString() + QStringLiteral(" - ") +
                  DataSet.fieldByName(QStringLiteral("Dt"))->asString() + QStringLiteral(" >?"));
    // Reached only after a Yes, because confirmDelete throws otherwise. The key is read now since
    // the row is gone when the afterDelete handler needs it.
    m_deletedAgreement = DataSet.fieldByName(QStringLiteral("RntAgrID"))->value();
}

void TDM::qrAgrObjBeforeDelete(Dataset& DataSet)
{
    // The text comes from qrAgrObjCalcFields; for a tool that is not found it is empty and the
    // brackets stay empty too.
    confirmDelete(rstr::rs009() + QStringLiteral(" <") +
                  DataSet.fieldByName(QStringLiteral("clcObjInf"))->asString() + QStringLiteral(">?"));
}

} // namespace arenda

namespace arenda {

// ---------------------------------------------------------------------------------------------
// Money

void TDM::readMoney()
{
    m_rules = readRentalRules(DB);
    m_balances.read(DB, m_rules);
}

void TDM::setRules(const RentalRules& rules)
{
    writeRentalRules(DB, rules);
    readMoney();
}

void TDM::balanceChanged(const QVariant& agreement)
{
    if (!agreement.isValid() || agreement.isNull() || !m_balances.isRead())
        return;
    m_balances.readOne(DB, m_rules, agreement.toLongLong());
}

void TDM::qrRntAgrLstCalcFields(Dataset& DataSet)
{
    const QVariant key = DataSet.fieldByName(QStringLiteral("RntAgrID"))->value();
    const std::optional<Money> owed =
        key.isValid() ? m_balances.owed(key.toLongLong(), m_availability.moment()) : std::nullopt;
    Field* field = DataSet.fieldByName(QStringLiteral("clcToPay"));
    if (owed)
        field->setValue(QVariant::fromValue(*owed));
    else
        field->clear();
}

void TDM::qrAgrPayCalcFields(Dataset& DataSet)
{
    DataSet.fieldByName(QStringLiteral("clcKind"))
        ->setValue(paymentKindText(int(DataSet.fieldByName(QStringLiteral("Kind"))->asInteger())));
}

void TDM::qrRntAgrLstAfterWrite(Dataset& DataSet)
{
    const qint64 key = DataSet.fieldByName(QStringLiteral("RntAgrID"))->asInteger();
    const Field* deposit = DataSet.fieldByName(QStringLiteral("Dpst"));
    const Money now = deposit->isNull() ? Money() : deposit->asMoney();
    if (now > m_depositBefore)
        insertPaymentRow(DB,
                         {key, PaymentKind::DepositTaken, now.minus(m_depositBefore, deposit->displayLabel()),
                          QString(), settings().Desk, currentDateTime()});
    if (!DataSet.fieldByName(QStringLiteral("FactRtnDt"))->isNull())
        settleReturnedPositions(DB, m_rules, key);
}

std::optional<AgreementBalance> TDM::currentBalance()
{
    Dataset& agr = qrRntAgrLst;
    if (!agr.isActive() || agr.isEmpty())
        return std::nullopt;
    const QVariant key = agr.fieldByName(QStringLiteral("RntAgrID"))->value();
    AgreementBalance b;
    const auto dateOf = [&agr](const char* name) {
        return agr.fieldByName(QLatin1String(name))->asDateTime();
    };
    b.handedOut = dateOf("IssDt");
    b.returnDue = dateOf("RtnDt");
    b.returned = dateOf("FactRtnDt");
    const Field* deposit = agr.fieldByName(QStringLiteral("Dpst"));
    b.depositHeld = deposit->isNull() ? Money() : deposit->asMoney();
    const bool pageOpen = qrAgrObj.isActive() && qrAgrPay.isActive() && qrAgrChrg.isActive();
    if (!pageOpen) {
        // The saved figures, with the dates and the deposit as being edited.
        const AgreementBalance* kept = key.isValid() ? m_balances.find(key.toLongLong()) : nullptr;
        if (!kept)
            return b;
        const Money savedDeposit = NVL(agr.lookup(QStringLiteral("RntAgrID"), key, QStringLiteral("Dpst")),
                                       QVariant::fromValue(Money()))
                                       .value<Money>();
        const QString label = deposit->displayLabel();
        AgreementBalance shown = *kept;
        shown.handedOut = b.handedOut;
        shown.returnDue = b.returnDue;
        shown.returned = b.returned;
        shown.depositHeld = b.depositHeld.minus(savedDeposit.minus(kept->depositHeld, label), label);
        return shown;
    }
    const QString charged = chargeLabel();
    const QString paid = QStringLiteral("Оплачено");
    const auto moneyAt = [](Dataset& ds, int row, const Field* f) {
        const QVariant v = ds.valueAt(row, *f);
        return v.isValid() ? v.value<Money>() : Money();
    };
    {
        Dataset& ds = qrAgrObj;
        const Field* rate = ds.fieldByName(QStringLiteral("RntPrc"));
        const Field* pay = ds.fieldByName(QStringLiteral("Pay"));
        const Field* chrg = ds.fieldByName(QStringLiteral("Chrg"));
        const Field* lateFee = ds.fieldByName(QStringLiteral("LateFee"));
        for (int row = 0, rows = ds.recordCount(); row < rows; ++row) {
            b.paid = b.paid.plus(moneyAt(ds, row, pay), paid);
            if (ds.valueAt(row, *chrg).isValid())
                b.settledCharge = b.settledCharge.plus(moneyAt(ds, row, chrg), charged)
                                      .plus(moneyAt(ds, row, lateFee), charged);
            else
                b.addCounting(m_rules, moneyAt(ds, row, rate));
        }
    }
    {
        Dataset& ds = qrAgrChrg;
        const Field* amount = ds.fieldByName(QStringLiteral("Amt"));
        for (int row = 0, rows = ds.recordCount(); row < rows; ++row)
            b.settledCharge = b.settledCharge.plus(moneyAt(ds, row, amount), charged);
    }
    {
        Dataset& ds = qrAgrPay;
        const Field* kind = ds.fieldByName(QStringLiteral("Kind"));
        const Field* amount = ds.fieldByName(QStringLiteral("Amt"));
        for (int row = 0, rows = ds.recordCount(); row < rows; ++row) {
            switch (PaymentKind(ds.valueAt(row, *kind).toInt())) {
            case PaymentKind::LateFee:
            case PaymentKind::Other:
                b.paid = b.paid.plus(moneyAt(ds, row, amount), paid);
                break;
            case PaymentKind::DepositReturned:
            case PaymentKind::DepositKept:
                b.depositHeld = b.depositHeld.minus(moneyAt(ds, row, amount), deposit->displayLabel());
                break;
            case PaymentKind::Rent:
            case PaymentKind::RentRefunded: // both in the positions' "Оплачено"
            case PaymentKind::DepositTaken:
                break;
            }
        }
    }
    return b;
}

QString TDM::currentBalanceLine()
{
    try {
        const std::optional<AgreementBalance> b = currentBalance();
        return b ? b->line(m_rules, m_availability.moment()) : QString();
    } catch (const DatabaseError& e) {
        return e.message();
    }
}

void TDM::addPayment(PaymentKind kind, Money amount, const QString& note)
{
    if (const QString fault = paymentAmountFault(amount); !fault.isEmpty())
        throw DatabaseError(fault);
    PostIfEditing(&qrAgrObj);
    PostIfEditing(&qrRntAgrLst);
    if (!qrRntAgrLst.isActive() || qrRntAgrLst.isEmpty() || qrRntAgrLst.isEditing())
        throw DatabaseError(QStringLiteral("Договор не сохранён: платёж принять нельзя."));
    const QVariant key = qrRntAgrLst.fieldByName(QStringLiteral("RntAgrID"))->value();
    if (!key.isValid())
        throw DatabaseError(QStringLiteral("Договор не сохранён: платёж принять нельзя."));
    try {
        arenda::addPayment(
            DB, m_rules,
            {key.toLongLong(), kind, amount, note.trimmed(), settings().Desk, currentDateTime()});
    } catch (const DatabaseError& e) {
        if (e.reason() == DatabaseError::Reason::Changed)
            moneyChanged(key.toLongLong(), true);
        throw;
    }
    moneyChanged(key.toLongLong(), false);
}

void TDM::moneyChanged(qint64 agreement, bool agreementRowChanged)
{
    balanceChanged(agreement);
    m_availability.agreementChanged(agreement);
    // The agreement's row is read again alone (a return set its actual return), not the list.
    if (agreementRowChanged && qrRntAgrLst.isActive() && qrRntAgrLst.state() == Dataset::State::Browse) {
        if (qrRntAgrLst.canRefreshRows())
            qrRntAgrLst.refreshRows({agreement});
        else
            qrRntAgrLst.refresh();
    }
    for (Dataset* ds : {static_cast<Dataset*>(&qrAgrObj), static_cast<Dataset*>(&qrAgrPay),
                        static_cast<Dataset*>(&qrAgrChrg)})
        if (ds->isActive() && ds->state() == Dataset::State::Browse)
            ds->refresh();
}

QString TDM::clientQuestion(const QVariant& client)
{
    if (!client.isValid() || client.isNull() || !tbClnt.isActive())
        return QString();
    const ClientStanding standing =
        ClientStanding::read(DB, m_balances, client.toLongLong(), m_availability.moment());
    return standing.question(
        tbClnt.lookup(QStringLiteral("ClntID"), client, QStringLiteral("Nm")).toString());
}

} // namespace arenda
