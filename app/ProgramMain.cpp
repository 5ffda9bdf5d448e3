#include <QApplication>
#include <QLabel>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Velkorin"));
    QLabel window(QStringLiteral("澄峰五金手册"));
    window.resize(640, 400);
    window.show();
    return app.exec();
}
