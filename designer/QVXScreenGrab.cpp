// Saves a picture of the whole screen (of the X display it runs on), for
// the documentation's screenshots: qvx_screen_grab FILE [X Y W H]
#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    const QStringList a = app.arguments();
    if (a.size() != 2 && a.size() != 6) return 2;
    QScreen* screen = app.primaryScreen();
    if (!screen) return 1;
    QPixmap shot = a.size() == 6 ? screen->grabWindow(0, a[2].toInt(), a[3].toInt(), a[4].toInt(),
                                                      a[5].toInt())
                                 : screen->grabWindow(0);
    return shot.save(a[1]) ? 0 : 1;
}
