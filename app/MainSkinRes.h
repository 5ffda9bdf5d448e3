#pragma once

#include <QObject>

// The skin settings every skinned window of the program shares.
class TMainSkinRes : public QObject
{
    Q_OBJECT

public:
    static constexpr int CaptionHeight = 32;
    static constexpr int FrameWidth = 2;
    static constexpr bool RoundWindows = true;

    explicit TMainSkinRes(QObject *parent = nullptr) : QObject(parent) {}
};

extern TMainSkinRes *MainSkinRes;
