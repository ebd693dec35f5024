#pragma once

#include "base/Dialogs.h"
#include "controls/DBGrid.h"
#include "dataset/Dataset.h"
#include "refbook/TfrmHdBk.h"

#include <QApplication>
#include <QTimer>
#include <QtTest>
#include <functional>

// Shows the dialog modally; the action runs on the shown dialog. A dialog still open after the
// action is closed, dropping a pending edit first.
inline QVariant showAndAct(arenda::TfrmHdBk& dlg, const std::function<QVariant()>& show,
                           const std::function<void()>& act)
{
    bool acted = false;
    QTimer::singleShot(0, &dlg, [&] {
        acted = true;
        QVERIFY(dlg.isVisible());
        act();
        if (dlg.isVisible()) {
            if (arenda::Dataset* ds = dlg.DtSourc.dataset())
                if (ds->isEditing())
                    ds->cancel();
            dlg.reject();
        }
    });
    const QVariant result = show();
    if (!acted)
        qWarning("the dialog was never shown");
    return result;
}
