// The conversations reader opened on a chat of 100,000 messages. Goal: the
// first paint of the bubbles in under 500 ms. Prints the milliseconds from
// opening to that paint on the last line.
#include "backupdata/vistas/VistaConversaciones.h"
#include "ui/vistas/Tema.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QListView>
#include <QTemporaryDir>

#include <cstdio>

namespace {

// Notes the first paint of the bubbles' viewport once they have rows.
class Vigia : public QObject
{
public:
    explicit Vigia(QListView *v) : vista(v) {}
    bool pintado = false;

protected:
    bool eventFilter(QObject *o, QEvent *e) override
    {
        if (e->type() == QEvent::Paint && o == vista->viewport() && vista->model()->rowCount() > 0)
            pintado = true;
        return false;
    }

private:
    QListView *vista;
};

}

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    Tema::aplicar(app);
    QTemporaryDir dir;
    QByteArray texto;
    for (int i = 0; i < 100000; ++i)
        texto += QByteArray(i % 2 ? "[05/03/2024 18:42] Ana: " : "[05/03/2024 18:42] YO: ") + "mensaje número "
                 + QByteArray::number(i) + (i % 5 ? "" : " que es más largo y se parte en varias líneas dentro de su burbuja")
                 + '\n';
    QFile f(dir.filePath(QStringLiteral("Ana.txt")));
    if (!f.open(QIODevice::WriteOnly))
        return 1;
    f.write(texto);
    f.close();

    QElapsedTimer reloj;
    reloj.start();
    VistaConversaciones v(dir.path(), QStringLiteral("WhatsApp"), {});
    Vigia vigia(v.burbujas());
    v.burbujas()->viewport()->installEventFilter(&vigia);
    v.resize(1000, 720);
    v.show();
    while (!vigia.pintado && reloj.elapsed() < 60000)
        app.processEvents(QEventLoop::AllEvents, 5);
    const qint64 ms = reloj.elapsed();
    std::printf("%lld ms hasta ver las primeras burbujas de un chat de 100000 mensajes (meta: menos de 500)\n",
                static_cast<long long>(ms));
    return vigia.pintado ? 0 : 1;
}
