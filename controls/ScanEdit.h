#pragma once

#include <QLineEdit>

class QTimer;

namespace arenda {

// A field for a text typed or read by a barcode scanner, which types it and presses Enter. Enter
// ends the text (scanned), and so does a pause in the typing (paused); the dialog's default
// button never hears that Enter. After Enter the text stays, chosen, so that the next scan
// replaces it. Escape, the clear button and rubbing out the last letter clear the field
// (cleared); Escape on an empty field goes on to the window as usual.
class ScanEdit : public QLineEdit
{
    Q_OBJECT
public:
    explicit ScanEdit(QWidget* parent = nullptr);

    // The pause that ends a typed text; 0: none does.
    void setPauseMs(int ms);
    int pauseMs() const;

signals:
    void scanned(const QString& text);
    void paused(const QString& text);
    void cleared();

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    QTimer* m_pause = nullptr;
};

} // namespace arenda
