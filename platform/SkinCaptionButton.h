/*
 * Declares the caption-bar button whose state selects one of three SVG pictures.
 */
#pragma once

#include <QAbstractButton>
#include <QString>

#include <array>
#include <memory>

class QSvgRenderer;

// A caption-bar button drawn from three pictures: normal, hot (mouse over) and pressed.
class SkinCaptionButton : public QAbstractButton
{
    Q_OBJECT

public:
    // The values double as indices into m_pictures, in setPictures' argument order.
    enum State { Normal = 0, Hot = 1, Pressed = 2 };

    explicit SkinCaptionButton(QWidget *parent = nullptr);
    ~SkinCaptionButton() override;

    void setPictures(const QString &normal, const QString &hot, const QString &pressed);
    State visualState() const;
    QSize sizeHint() const override { return {30, 30}; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    // Empty until setPictures; each call replaces the renderers of the one before.
    std::array<std::unique_ptr<QSvgRenderer>, 3> m_pictures;
    bool m_hot = false;
};
