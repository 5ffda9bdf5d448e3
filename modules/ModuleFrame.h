#pragma once

#include <QWidget>

// Base of the module frames that the main window hosts in its main panel.
// The main window creates a frame on first use and keeps it in the frame's slot;
// the frame runs FormShow the first time it becomes visible and frees itself
// (emptying its slot through FormClose) when it is closed.
class ModuleFrame : public QWidget
{
    Q_OBJECT

public:
    explicit ModuleFrame(QWidget *owner);

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

    virtual void FormShow() {}
    // Empties the frame's slot; the frame is deleted after it returns.
    virtual void FormClose() = 0;

private:
    bool m_shown = false;
};
