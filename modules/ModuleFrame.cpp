#include "modules/ModuleFrame.h"

#include <QCloseEvent>
#include <QShowEvent>

ModuleFrame::ModuleFrame(QWidget *owner)
    : QWidget(owner)
{
    setAttribute(Qt::WA_DeleteOnClose);
    setAutoFillBackground(true);
}

void ModuleFrame::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Later toolbar clicks only bring the frame forward; its page and list load once.
    if (m_shown || event->spontaneous())
        return;
    m_shown = true;
    FormShow();
}

void ModuleFrame::closeEvent(QCloseEvent *event)
{
    FormClose();
    event->accept();
}
