// The three viewers of "Mis datos" on data of a person's size: a text file
// that is one line of a megabyte, one of a megabyte of emoji, 5 MB of notes, a
// table of 100,000 rows, one of 100,000 rows three lines tall, a chat with one
// message of a megabyte and chats with a message of 6,000 and of 20,000 emoji running through every emoji
// the colour font has. Each is opened, then searched key by key (the chat is repainted and scrolled, the
// tall table scrolled, the texts widened and narrowed). Then texts of every emoji the colour font has (some
// 1,300 different ones), in one line of a megabyte and in many short lines among words, are scrolled by
// wheel steps and by jumps down the scroll bar, in fresh viewers a few rounds over: each step's longest turn
// of the event loop, the worst step of each round, min and median over the rounds. Goal: the window never
// stalls more than 50 ms. The last line starts with the longest stall in ms (for the scrolling, the median
// round).
//
// First, rounds interleaved: the time until the text viewer shows a megabyte line of those emoji, every emoji
// of its first screen in colour and none a box still waiting for its picture, against a megabyte line of
// words (goal: 2.0 times at most, with the pictures kept from an earlier viewer; the first time ever, with
// none kept, beside it, each first opening, the plain text's too, in a new process of its own, with that
// process's own processor time until shown), and the
// longest stall on opening the chat of 6,000
// emoji and on widening it (goal: under 50 ms). BENCH_SOLO=mostrar or BENCH_SOLO=chat stops after that
// part, its figure on the last line. Then what making the pictures ahead costs (BENCH_SOLO=calentar: that
// alone).
#include "Medidas.h"
#include "core/SegundoPlano.h"
#include "backupdata/vistas/VistaConversaciones.h"
#include "backupdata/vistas/VistaTabla.h"
#include "backupdata/vistas/VistaTexto.h"
#include "ui/PinturasEmoji.h"
#include "ui/Simbolos.h"
#include "platform/Entorno.h"
#include "ui/Letra.h"
#include "ui/TextoConEmoji.h"
#include "ui/vistas/DisposicionConEmoji.h"
#include "ui/vistas/LienzoNuevo.h"
#include "ui/vistas/Tema.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFontInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProcess>
#include <QRawFont>
#include <QScrollBar>
#include <QTableView>
#include <QTextBlock>
#include <QTextLayout>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <QWheelEvent>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <utility>

#include <sys/resource.h>
#include <time.h>

namespace {

// With BENCH_TRAZA set, to standard error: each event the GUI thread took a
// millisecond or more over (and, indented, those within it of 0.3 ms or
// more, three deep), with its processor time, and each turn of 3 ms or more
// of the loop with its end on CLOCK_MONOTONIC (perf record -k
// CLOCK_MONOTONIC): what a stall is made of.
//
// Always: how long the GUI thread spent in the events it was handed, which
// tells a stall of ours from one the machine's host took (Vigia).
class Aplicacion : public QApplication
{
public:
    using QApplication::QApplication;
    // Microseconds the GUI thread has spent in events so far, the outermost
    // ones, each counted once it ends.
    static inline qint64 usEnEventos = 0;
    bool notify(QObject *o, QEvent *e) override
    {
        static const bool trazar = qEnvironmentVariableIsSet("BENCH_TRAZA");
        // Workers with event loops of their own are handed theirs here too.
        if (QThread::currentThread() != thread())
            return QApplication::notify(o, e);
        if (profundidad == 0) {
            QElapsedTimer t;
            t.start();
            const bool hecho = notificar(o, e, trazar);
            usEnEventos += t.nsecsElapsed() / 1000;
            return hecho;
        }
        return notificar(o, e, trazar);
    }

private:
    bool notificar(QObject *o, QEvent *e, bool trazar)
    {
        if (!trazar || profundidad > 2) {
            ++profundidad;
            const bool hecho = QApplication::notify(o, e);
            --profundidad;
            return hecho;
        }
        ++profundidad;
        const Medidas::TiempoDeHilo antes = Medidas::tiempoDeHilo();
        const long fallosAntes = fallos();
        QElapsedTimer r;
        r.start();
        const int tipo = e->type();
        // The event may delete its receiver (a deferred delete does).
        const char *clase = o->metaObject()->className();
        const QPointer<QObject> vivo(o);
        const bool hecho = QApplication::notify(o, e);
        --profundidad;
        const qint64 us = r.nsecsElapsed() / 1000;
        if (us >= (profundidad == 0 ? 1000 : 300)) {
            const Medidas::TiempoDeHilo ahora = Medidas::tiempoDeHilo();
            std::fprintf(stderr, "%*s  evento %d a %s %s: %lld us (%lld en cpu, %lld esperando cpu, %ld fallos de página)\n",
                         profundidad * 2, "", tipo, clase,
                         qPrintable(!vivo ? QStringLiteral("(borrado)")
                                          : o->objectName() + (o->isWidgetType() ? QStringLiteral(" %1x%2").arg(static_cast<QWidget *>(o)->width()).arg(static_cast<QWidget *>(o)->height()) : QString())),
                         static_cast<long long>(us),
                         static_cast<long long>((ahora.enCpu - antes.enCpu) / 1000),
                         static_cast<long long>((ahora.enCola - antes.enCola) / 1000), fallos() - fallosAntes);
        }
        return hecho;
    }

    // Pages the window's thread faulted in, each about 10 µs in this
    // virtual machine.
    static long fallos()
    {
        rusage u{};
        getrusage(RUSAGE_THREAD, &u);
        return u.ru_minflt + u.ru_majflt;
    }
    int profundidad = 0;
};

// The longest time the GUI thread went without turning its event loop, seen
// by a timer that asks to run every millisecond; and of that stall, how long
// the GUI thread ran (our own work on it) and how long it was runnable while
// the kernel ran other threads (/proc/thread-self/schedstat), the rest being
// sleep or blocking. Also the longest stall of our own, leaving out those the
// machine's host took (Medidas::delAnfitrion).
class Vigia
{
public:
    Vigia()
    {
        tic.setTimerType(Qt::PreciseTimer);
        tic.setInterval(1);
        QObject::connect(&tic, &QTimer::timeout, [this] { mirar(reloj.restart()); });
    }
    void empezar()
    {
        maximo = enCpu = enCola = propio = 0;
        antes = Medidas::tiempoDeHilo();
        eventosAntes = Aplicacion::usEnEventos;
        reloj.start();
        tic.start();
    }
    qint64 parar()
    {
        tic.stop();
        mirar(reloj.elapsed());
        return maximo;
    }
    // The split of the longest stall, in ms.
    qint64 enCpu = 0;
    qint64 enCola = 0;
    // The longest stall not taken by the host, in ms.
    qint64 propio = 0;

private:
    void mirar(qint64 hueco)
    {
        const Medidas::TiempoDeHilo ahora = Medidas::tiempoDeHilo();
        if (hueco >= 3 && qEnvironmentVariableIsSet("BENCH_TRAZA")) {
            timespec t{};
            clock_gettime(CLOCK_MONOTONIC, &t);
            std::fprintf(stderr, "HUECO %lld ms hasta %lld.%06lld\n", static_cast<long long>(hueco),
                         static_cast<long long>(t.tv_sec), static_cast<long long>(t.tv_nsec / 1000));
        }
        const qint64 cpu = (ahora.enCpu - antes.enCpu) / 1000000;
        if (hueco > maximo) {
            maximo = hueco;
            enCpu = cpu;
            enCola = (ahora.enCola - antes.enCola) / 1000000;
        }
        if (!Medidas::delAnfitrion(cpu, (Aplicacion::usEnEventos - eventosAntes) / 1000) && hueco > propio)
            propio = hueco;
        antes = ahora;
        eventosAntes = Aplicacion::usEnEventos;
    }
    QTimer tic;
    QElapsedTimer reloj;
    Medidas::TiempoDeHilo antes;
    qint64 eventosAntes = 0;
    qint64 maximo = 0;
};

bool esperar(const std::function<bool()> &hecho)
{
    // The window's thread sleeps between events, as an application's does:
    // polled without sleeping, it would want a processor all the time, which
    // no window does. A timer looks at the condition that no event brings.
    QTimer mirar;
    mirar.start(5);
    QElapsedTimer limite;
    limite.start();
    while (!hecho()) {
        if (limite.elapsed() > 300000)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    }
    return true;
}

void escribir(const QString &ruta, const QByteArray &bytes)
{
    QFile f(ruta);
    if (f.open(QIODevice::WriteOnly))
        f.write(bytes);
}

qint64 caso(const char *nombre, const std::function<bool()> &hacer)
{
    Vigia v;
    QElapsedTimer total;
    total.start();
    v.empezar();
    const bool bien = hacer();
    const qint64 paron = v.parar();
    std::printf("%s: parón más largo %lld ms, %lld ms en total%s\n", nombre, static_cast<long long>(paron),
                static_cast<long long>(total.elapsed()), bien ? "" : " (NO TERMINÓ)");
    std::fflush(stdout);
    return bien ? paron : 999999;
}

// The machine's load over the last minute, as /proc/loadavg gives it: the
// figures mean little without it on a shared machine.
QByteArray carga()
{
    QFile f(QStringLiteral("/proc/loadavg"));
    return f.open(QIODevice::ReadOnly) ? f.readLine().split(' ').value(0) : QByteArray("?");
}

qint64 mediana(QList<qint64> xs)
{
    std::sort(xs.begin(), xs.end());
    return xs.at(xs.size() / 2);
}

qint64 minimo(const QList<qint64> &xs)
{
    return *std::min_element(xs.begin(), xs.end());
}

// Counts the viewer's paints and remembers how many boxes its text layout
// had drawn in place of emoji when the last one began.
class Pintadas : public QObject
{
public:
    explicit Pintadas(const DisposicionConEmoji *d) : disposicion(d) {}
    int cuantas = 0;
    qint64 huecosAlEmpezar = 0;

protected:
    bool eventFilter(QObject *, QEvent *e) override
    {
        if (e->type() == QEvent::Paint) {
            ++cuantas;
            huecosAlEmpezar = disposicion ? disposicion->huecos() : 0;
        }
        return false;
    }

private:
    const DisposicionConEmoji *disposicion;
};

struct Visto
{
    qint64 ms = 999999;
    qint64 paron = 0;  // the longest turn of the event loop meanwhile
    qint64 paronCpu = 0, paronCola = 0;  // its split
    qint64 paronPropio = 0;  // the longest not taken by the machine's host
    qint64 dibujadas = 0;  // emoji pictures drawn from the font, not read back
    qint64 cpuProceso = 0;  // a first opening's: the process's processor time until shown
};

// From opening the viewer on the file to its first screenful of lines laid
// out and drawn, the scroll bar's end measured, and no emoji of it a box
// waiting for its picture.
Visto mostrar(const QString &ruta)
{
    Visto r;
    QElapsedTimer reloj;
    reloj.start();
    Vigia vigia;
    vigia.empezar();
    VistaTexto v(ruta, QStringLiteral("Texto"), {});
    v.resize(900, 700);
    v.show();
    auto *area = v.findChild<QPlainTextEdit *>(QStringLiteral("texto"));
    auto enPantalla = [&] {
        if (!v.cargado() || area->centerOnScroll())
            return false;
        qreal alto = area->document()->documentMargin();
        // The scroll bar of a plain text area counts lines of the document.
        for (QTextBlock b = area->document()->findBlockByNumber(area->verticalScrollBar()->value());
             b.isValid() && alto < area->viewport()->height(); b = b.next()) {
            if (b.layout()->lineCount() == 0)
                return false;
            alto += b.layout()->boundingRect().height();
        }
        return true;
    };
    if (!esperar(enPantalla))
        return r;
    const auto *disposicion = qobject_cast<const DisposicionConEmoji *>(area->document()->documentLayout());
    Pintadas pintadas(disposicion);
    area->viewport()->installEventFilter(&pintadas);
    area->viewport()->repaint();
    // Whole once a paint of the laid-out screen drew no box: the pictures
    // that come make the viewer paint again.
    int miradas = 0;
    const bool entero = !disposicion || esperar([&] {
        const bool pintada = pintadas.cuantas > miradas;
        miradas = pintadas.cuantas;
        return pintada && disposicion->huecos() == pintadas.huecosAlEmpezar;
    });
    if (!entero)
        return r;
    r.ms = reloj.elapsed();
    r.paron = vigia.parar();
    r.paronCpu = vigia.enCpu;
    r.paronCola = vigia.enCola;
    r.paronPropio = vigia.propio;
    area->viewport()->removeEventFilter(&pintadas);
    // The emoji's pictures are still being drawn: the next round starts when
    // they are done, never sharing the processors with this one's leftovers.
    if (const auto *pinturas = v.findChild<PinturasEmoji *>()) {
        esperar([&] { return !pinturas->pendiente(); });
        r.dibujadas = pinturas->dibujadas();
    }
    return r;
}

// The file of kept emoji pictures in `carpeta` once it stops changing: the
// last one is written after the last picture is drawn, below the window's
// priority.
bool guardadasQuietas(const QString &carpeta)
{
    qint64 antes = -1;
    QElapsedTimer quieto;
    quieto.start();
    return esperar([&] {
        // Not one being written, which has a longer name until it is whole.
        const QFileInfoList hay = QDir(carpeta).entryInfoList({QStringLiteral("emoji-????????????????????????????????")},
                                                             QDir::Files);
        const qint64 ahora = hay.size() == 1 ? hay.first().size() : -1;
        if (ahora != antes) {
            antes = ahora;
            quieto.restart();
        }
        return ahora > 0 && quieto.elapsed() > 2000;
    });
}

// The worst turn of the event loop in each step: the step, then whatever the
// view does after it (pictures that arrive, lines laid out a turn at a time).
qint64 peorPaso(int pasos, const std::function<void(int)> &paso)
{
    qint64 peor = 0;
    for (int i = 0; i < pasos; ++i) {
        Vigia v;
        v.empezar();
        paso(i);
        QElapsedTimer despues;
        despues.start();
        esperar([&] { return despues.elapsed() > 60; });
        peor = std::max(peor, v.parar());
    }
    return peor;
}

// Fresh viewers on the file, `rondas` times: wheel steps, then jumps down the
// scroll bar. Gives the median round's worst step.
qint64 desplazar(const QString &ruta, const char *nombre, int rondas)
{
    QList<qint64> rueda;
    QList<qint64> saltos;
    for (int r = 0; r < rondas; ++r) {
        VistaTexto v(ruta, QStringLiteral("Texto"), {});
        v.resize(900, 700);
        v.show();
        auto *area = v.findChild<QPlainTextEdit *>(QStringLiteral("texto"));
        if (!esperar([&] { return v.cargado() && !area->centerOnScroll(); }))
            return 999999;
        QElapsedTimer despues;
        despues.start();
        esperar([&] { return despues.elapsed() > 500; });
        rueda.append(peorPaso(30, [&](int) {
            const QPointF en(area->viewport()->width() / 2.0, area->viewport()->height() / 2.0);
            QWheelEvent e(en, area->viewport()->mapToGlobal(en), QPoint(), QPoint(0, -120), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
            QCoreApplication::sendEvent(area->viewport(), &e);
        }));
        saltos.append(peorPaso(30, [&](int i) {
            QScrollBar *barra = area->verticalScrollBar();
            barra->setValue(barra->maximum() * (i + 1) / 30);
        }));
    }
    auto informe = [&](QList<qint64> &xs, const char *como) {
        std::sort(xs.begin(), xs.end());
        std::printf("texto %s, %s: paso más largo %lld ms como poco, %lld ms la ronda mediana (%lld rondas)\n", nombre,
                    como, static_cast<long long>(xs.first()), static_cast<long long>(xs.at(xs.size() / 2)),
                    static_cast<long long>(xs.size()));
        std::fflush(stdout);
        return xs.at(xs.size() / 2);
    };
    const qint64 deRueda = informe(rueda, "30 pasos de rueda");
    return std::max(deRueda, informe(saltos, "30 saltos de la barra"));
}

bool teclear(const std::function<void(const QString &)> &poner, const std::function<bool()> &listo)
{
    for (const QString &q : {QStringLiteral("z"), QStringLiteral("za"), QStringLiteral("zar"), QStringLiteral("za")}) {
        poner(q);
        if (!esperar(listo))
            return false;
    }
    return true;
}

// One first opening in a process of its own, as a person meets it: the
// window's own letters and the symbols of its side bar are already drawn, the
// viewer's file and the colour font never yet. Prints the time, the longest
// stall, the pictures drawn and the split of that stall.
int primeraVez(const QString &ruta, const QString &cache)
{
    Entorno::ponerCache(cache);
    QWidget ventana;
    auto *fila = new QHBoxLayout(&ventana);
    // The side bar draws a symbol on each of its rows at its first frame,
    // which loads the symbols' font: a viewer opened later finds it loaded.
    auto *simbolo = new QLabel;
    simbolo->setPixmap(Simbolos::imagen(QStringLiteral("folder"), Qt::black, 20));
    fila->addWidget(simbolo);
    fila->addWidget(new QLabel(QStringLiteral("Mis datos: Mensajes, Notas, Contactos")));
    ventana.show();
    if (!esperar([&] { return ventana.isVisible() && !ventana.grab().isNull(); }))
        return 1;
    const Visto v = mostrar(ruta);
    rusage uso{};
    getrusage(RUSAGE_SELF, &uso);
    const long long cpu = (uso.ru_utime.tv_sec + uso.ru_stime.tv_sec) * 1000LL
                          + (uso.ru_utime.tv_usec + uso.ru_stime.tv_usec) / 1000;
    std::printf("%lld %lld %lld %lld %lld %lld %lld\n", static_cast<long long>(v.ms), static_cast<long long>(v.paron),
                static_cast<long long>(v.dibujadas), static_cast<long long>(v.paronCpu),
                static_cast<long long>(v.paronCola), cpu, static_cast<long long>(v.paronPropio));
    return v.ms == 999999 ? 1 : 0;
}

// The same in a new process of this program.
Visto mostrarPorPrimeraVez(const QString &ruta, const QString &cache)
{
    Visto r;
    QProcess p;
    p.setStandardErrorFile(QProcess::nullDevice());
    p.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--primera-vez"), ruta, cache});
    if (!p.waitForFinished(300000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        return r;
    const QList<QByteArray> campos = p.readAllStandardOutput().trimmed().split(' ');
    if (campos.size() == 7) {
        r.ms = campos.at(0).toLongLong();
        r.paron = campos.at(1).toLongLong();
        r.dibujadas = campos.at(2).toLongLong();
        r.paronCpu = campos.at(3).toLongLong();
        r.paronCola = campos.at(4).toLongLong();
        r.cpuProceso = campos.at(5).toLongLong();
        r.paronPropio = campos.at(6).toLongLong();
    }
    return r;
}

}

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    Aplicacion app(argc, argv);
    // As the application asks for its window.
    SegundoPlano::turnoCorto();
    Tema::aplicar(app);
    // As the application does once its first frame is on screen.
    LienzoNuevo::instalar(app);
    if (app.arguments().size() == 4 && app.arguments().at(1) == QLatin1String("--primera-vez"))
        return primeraVez(app.arguments().at(2), app.arguments().at(3));
    QTemporaryDir dir;
    // The emoji pictures this bench keeps go to a folder of its own.
    Entorno::ponerCache(dir.filePath(QStringLiteral("cache")));

    QByteArray linea;
    while (linea.size() < 1024 * 1024)
        linea += "palabra zarza otra cosa más y sigue ";
    escribir(dir.filePath(QStringLiteral("linea.txt")), linea);
    // Emoji are drawn from colour pictures, each far dearer than a letter.
    auto emoji = [](int n) {
        QString t;
        for (int i = 0; i < n; ++i) {
            const char32_t c = 0x1F600 + char32_t(i % 80);
            t += QString::fromUcs4(&c, 1);
        }
        return t.toUtf8();
    };
    escribir(dir.filePath(QStringLiteral("emoji.txt")), emoji(1024 * 1024 / 4));
    QByteArray notas = "TUS NOTAS\n\n";
    for (int i = 0; notas.size() < 5 * 1024 * 1024; ++i)
        notas += "── Nota " + QByteArray::number(i) + "  (01/01/2024 10:00)\nla lista de la compra, zarzamora y pan\n\n";
    escribir(dir.filePath(QStringLiteral("Notas.txt")), notas);
    QByteArray tabla = "Nombre;Apellidos;Empresa;Teléfono o correo\n";
    for (int i = 0; i < 100000; ++i)
        tabla += "Nombre " + QByteArray::number(i) + ";Apellido" + (i % 97 ? "" : " Zarza") + ";Empresa;600"
                 + QByteArray::number(i) + "\n";
    escribir(dir.filePath(QStringLiteral("Contactos.csv")), tabla);
    // Every row with a note that wraps: all rows three lines tall.
    QByteArray citas = "Título;Empieza;Notas\n";
    for (int i = 0; i < 100000; ++i)
        citas += "Cita " + QByteArray::number(i) + ";01/01/2024 10:00;llevar la lista de la compra, zarzamora y pan "
                 "para la cena de los abuelos del sábado " + QByteArray::number(i) + "\n";
    escribir(dir.filePath(QStringLiteral("Calendario.csv")), citas);
    QDir().mkpath(dir.filePath(QStringLiteral("Chats")));
    QByteArray chat;
    for (int i = 0; i < 50; ++i)
        chat += "[05/03/2024 18:42] Ana: mensaje " + QByteArray::number(i) + "\n";
    chat += "[05/03/2024 18:43] Ana: " + linea + "\n[05/03/2024 18:44] YO: vale\n";
    escribir(dir.filePath(QStringLiteral("Chats/Ana.txt")), chat);
    QDir().mkpath(dir.filePath(QStringLiteral("Largo")));
    QByteArray largo;
    for (int i = 0; i < 100000; ++i)
        largo += QByteArray(i % 2 ? "[05/03/2024 18:42] Ana: " : "[05/03/2024 18:42] YO: ") + "mensaje número "
                 + QByteArray::number(i) + "\n";
    escribir(dir.filePath(QStringLiteral("Largo/Ana.txt")), largo);

    {
        // The viewer's letter, as the viewer sets it.
        std::unique_ptr<VistaTexto> muestra(VistaTexto::deTexto(QString(), QStringLiteral("Texto"), {}));
        const QStringList todos = TextoConEmoji::todos(muestra->findChild<QPlainTextEdit *>(QStringLiteral("texto"))->font());
        std::printf("%lld emoji distintos en la letra de color\n", static_cast<long long>(todos.size()));
        QString una;
        while (una.toUtf8().size() < 1024 * 1024)
            una += todos.join(QString());
        escribir(dir.filePath(QStringLiteral("emoji-todos.txt")), una.toUtf8());
        QString lineas;
        for (qsizetype i = 0; lineas.size() < 1024 * 1024 / 3; i += 12) {
            lineas += QStringLiteral("línea %1, palabra y ").arg(i);
            for (qsizetype j = 0; j < 12; ++j)
                lineas += todos.at((i + j * 37) % todos.size());
            lineas += QStringLiteral(" fin\n");
        }
        escribir(dir.filePath(QStringLiteral("emoji-lineas.txt")), lineas.toUtf8());
        // Chats whose long message runs through every emoji, each different
        // from the last: a bubble shows some 500 different ones.
        for (const int n : {6000, 20000}) {
            const QString carpeta = dir.filePath(QStringLiteral("Emoji%1").arg(n));
            QDir().mkpath(carpeta);
            QString mensaje;
            for (int i = 0; i < n; ++i)
                mensaje += todos.at(i % todos.size());
            escribir(carpeta + QStringLiteral("/Ana.txt"), "[05/03/2024 18:42] Ana: hola\n[05/03/2024 18:43] Ana: "
                                                               + mensaje.toUtf8() + "\n[05/03/2024 18:44] YO: vale\n");
        }
    }

    const int rondas = qEnvironmentVariableIntValue("BENCH_RONDAS") > 0 ? qEnvironmentVariableIntValue("BENCH_RONDAS") : 3;
    const QByteArray solo = qgetenv("BENCH_SOLO");

    // The time to show a megabyte of varied emoji, every one on screen in
    // colour, against a megabyte of words, in the same viewer, rounds
    // interleaved: with the emoji pictures kept from an earlier viewer (as
    // any later time a person opens such a text), and with none kept (the
    // first time ever: a new process each round, whose colour font and faces
    // are not loaded yet, with a cache folder of its own, against the plain
    // text's first opening in a new process too).
    double veces = 0;
    double vecesFrio = 0;
    qint64 paronMostrar = 0;
    qint64 paronMostrarFrio = 0;
    if (solo != "calentar") {
        const QString guardadas = dir.filePath(QStringLiteral("cache"));
        Entorno::ponerCache(guardadas);
        mostrar(dir.filePath(QStringLiteral("emoji-todos.txt")));
        if (!guardadasQuietas(guardadas)) {
            std::printf("las pinturas de emoji no se guardaron\n");
            return 1;
        }
        const QByteArray cargaAntes = carga();
        QList<qint64> llano;
        QList<qint64> conEmoji;
        QList<qint64> frio;
        QList<qint64> llanoPrimero;
        QList<qint64> cpuFrio;  // the first-time processes' own processor time
        QList<qint64> cpuLlanoPrimero;
        Visto paron;
        Visto paronFrio;
        qint64 dibujadasConGuardadas = 0;
        qint64 dibujadasFrio = 0;
        qint64 propioGuardadas = 0, propioFrio = 0;
        for (int r = 0; r < rondas; ++r) {
            llano.append(mostrar(dir.filePath(QStringLiteral("linea.txt"))).ms);
            const Visto v = mostrar(dir.filePath(QStringLiteral("emoji-todos.txt")));
            dibujadasConGuardadas += v.dibujadas;
            conEmoji.append(v.ms);
            if (v.paron >= paron.paron)
                paron = v;
            propioGuardadas = std::max(propioGuardadas, v.paronPropio);
            // The first time ever: a new process, with none kept, against
            // the plain text's first opening, also in a new process.
            const Visto l = mostrarPorPrimeraVez(dir.filePath(QStringLiteral("linea.txt")),
                                                 dir.filePath(QStringLiteral("llano%1").arg(r)));
            llanoPrimero.append(l.ms);
            cpuLlanoPrimero.append(l.cpuProceso);
            const Visto f = mostrarPorPrimeraVez(dir.filePath(QStringLiteral("emoji-todos.txt")),
                                                 dir.filePath(QStringLiteral("frio%1").arg(r)));
            frio.append(f.ms);
            cpuFrio.append(f.cpuProceso);
            dibujadasFrio += f.dibujadas;
            if (f.paron >= paronFrio.paron)
                paronFrio = f;
            propioFrio = std::max(propioFrio, f.paronPropio);
            std::printf("ronda %d: con pinturas guardadas %lld ms, parón más largo %lld ms (%lld en el procesador, %lld "
                        "esperando procesador; %lld sin los que tomó el anfitrión); la primera vez %lld ms, parón más "
                        "largo %lld ms (%lld en el procesador, %lld esperando procesador; %lld sin los que tomó el "
                        "anfitrión)\n",
                        r + 1, static_cast<long long>(v.ms), static_cast<long long>(v.paron),
                        static_cast<long long>(v.paronCpu), static_cast<long long>(v.paronCola),
                        static_cast<long long>(v.paronPropio), static_cast<long long>(f.ms),
                        static_cast<long long>(f.paron), static_cast<long long>(f.paronCpu),
                        static_cast<long long>(f.paronCola), static_cast<long long>(f.paronPropio));
            std::fflush(stdout);
        }
        veces = double(mediana(conEmoji)) / double(std::max<qint64>(1, mediana(llano)));
        vecesFrio = double(mediana(frio)) / double(std::max<qint64>(1, mediana(llanoPrimero)));
        paronMostrar = paron.paron;
        paronMostrarFrio = paronFrio.paron;
        std::printf("texto de 1 MB, hasta verse entero (ningún emoji por llegar): llano %lld/%lld ms; emoji distintos "
                    "con sus pinturas guardadas %lld/%lld ms (%.2f veces; parón más largo %lld ms, %lld en el "
                    "procesador y %lld esperando procesador; %lld pinturas hechas de nuevo); la primera vez, cada una "
                    "en un proceso nuevo, llano %lld/%lld ms y emoji sin ninguna pintura guardada %lld/%lld ms (%.2f "
                    "veces; parón más largo %lld ms, %lld en el procesador y %lld esperando procesador; %lld "
                    "pinturas hechas) (mín./mediana, %d rondas; carga %s al empezar, %s al acabar)\n",
                    static_cast<long long>(minimo(llano)), static_cast<long long>(mediana(llano)),
                    static_cast<long long>(minimo(conEmoji)), static_cast<long long>(mediana(conEmoji)), veces,
                    static_cast<long long>(paron.paron), static_cast<long long>(paron.paronCpu),
                    static_cast<long long>(paron.paronCola), static_cast<long long>(dibujadasConGuardadas),
                    static_cast<long long>(minimo(llanoPrimero)), static_cast<long long>(mediana(llanoPrimero)),
                    static_cast<long long>(minimo(frio)), static_cast<long long>(mediana(frio)), vecesFrio,
                    static_cast<long long>(paronFrio.paron), static_cast<long long>(paronFrio.paronCpu),
                    static_cast<long long>(paronFrio.paronCola), static_cast<long long>(dibujadasFrio), rondas,
                    cargaAntes.constData(), carga().constData());
        // Where the machine is shared out between sessions, a first opening
        // takes about its process's processor time over its share: the
        // ratio of the two processes' time is what a busy machine shows.
        std::printf("parón más largo sin los que tomó el anfitrión de la máquina virtual, en cualquier ronda: con "
                    "pinturas guardadas %lld ms, la primera vez %lld ms (meta: menos de 50)\n",
                    static_cast<long long>(propioGuardadas), static_cast<long long>(propioFrio));
        std::printf("la primera vez, procesador de todo el proceso hasta verse: llano %lld/%lld ms, emoji %lld/%lld ms "
                    "(%.2f veces, mín./mediana)\n",
                    static_cast<long long>(minimo(cpuLlanoPrimero)), static_cast<long long>(mediana(cpuLlanoPrimero)),
                    static_cast<long long>(minimo(cpuFrio)), static_cast<long long>(mediana(cpuFrio)),
                    double(mediana(cpuFrio)) / double(std::max<qint64>(1, mediana(cpuLlanoPrimero))));
        std::fflush(stdout);
    }
    // What making the pictures ahead costs, as the application does a while
    // after its first frame for the viewers' two letters, into an empty
    // cache folder of its own: the time until they are kept, the processor
    // it took (the window's thread only waits meanwhile) and the disk.
    if (solo.isEmpty() || solo == "mostrar" || solo == "calentar") {
        const QString carpeta = dir.filePath(QStringLiteral("calentada"));
        Entorno::ponerCache(carpeta);
        const QByteArray cargaAntes = carga();
        rusage antes{};
        getrusage(RUSAGE_SELF, &antes);
        QElapsedTimer reloj;
        reloj.start();
        PinturasEmoji::calentar({Letra::sistema(15), Letra::normal()}, app.devicePixelRatio());
        // Asleep meanwhile, so that the processor counted is theirs.
        const bool hecho = PinturasEmoji::esperarGuardadas(300000);
        const qint64 ms = reloj.elapsed();
        rusage despues{};
        getrusage(RUSAGE_SELF, &despues);
        auto usMs = [](const timeval &t) { return qint64(t.tv_sec) * 1000 + t.tv_usec / 1000; };
        const qint64 procesador = usMs(despues.ru_utime) + usMs(despues.ru_stime) - usMs(antes.ru_utime) - usMs(antes.ru_stime);
        qint64 bytes = 0;
        const QFileInfoList ficheros = QDir(carpeta).entryInfoList(QDir::Files);
        for (const QFileInfo &f : ficheros)
            bytes += f.size();
        std::printf("pinturas de emoji hechas de antemano, por debajo de la ventana: %lld ms hasta guardarse, %lld ms de "
                    "procesador, %.1f MB en %lld ficheros%s (carga %s al empezar, %s al acabar)\n",
                    static_cast<long long>(ms), static_cast<long long>(procesador), double(bytes) / (1024 * 1024),
                    static_cast<long long>(ficheros.size()), hecho ? "" : " (NO TERMINÓ)", cargaAntes.constData(),
                    carga().constData());
        std::fflush(stdout);
        Entorno::ponerCache(dir.filePath(QStringLiteral("cache")));
    }
    if (solo == "calentar")
        return 0;
    if (solo == "mostrar") {
        std::printf("%.2f veces el tiempo de mostrar el texto llano al mostrar entero el de emoji con sus pinturas "
                    "guardadas, %.2f sin ninguna (meta: 2.0 como mucho); parón más largo %lld y %lld ms (meta: "
                    "menos de 50); carga %s\n",
                    veces, vecesFrio, static_cast<long long>(paronMostrar), static_cast<long long>(paronMostrarFrio),
                    carga().constData());
        return 0;
    }

    // A chat whose long message shows some 500 different emoji: the longest
    // stall on opening it, and on widening the window, fresh pages a few
    // rounds over.
    qint64 peorChat = 0;
    {
        QList<qint64> abrir;
        QList<qint64> ensanchar;
        QList<qint64> abrirPropio;
        for (int r = 0; r < rondas; ++r) {
            VistaConversaciones v(dir.filePath(QStringLiteral("Emoji6000")), QStringLiteral("WhatsApp"), {});
            v.resize(1000, 720);
            Vigia vigia;
            vigia.empezar();
            v.show();
            if (!esperar([&] { return v.elegido() && v.elegido()->cargada; }))
                return 1;
            QElapsedTimer despues;
            despues.start();
            esperar([&] { return despues.elapsed() > 500; });
            abrir.append(vigia.parar());
            const qint64 abrirCpu = vigia.enCpu, abrirCola = vigia.enCola;
            abrirPropio.append(vigia.propio);
            vigia.empezar();
            v.resize(1300, 720);
            despues.start();
            esperar([&] { return despues.elapsed() > 500; });
            ensanchar.append(vigia.parar());
            std::printf("chat, ronda %d: parón más largo al abrir %lld ms (%lld en el procesador, %lld esperando "
                        "procesador; %lld sin los que tomó el anfitrión), al ensanchar %lld ms (%lld en el procesador, "
                        "%lld esperando procesador)\n",
                        r + 1, static_cast<long long>(abrir.constLast()), static_cast<long long>(abrirCpu),
                        static_cast<long long>(abrirCola), static_cast<long long>(abrirPropio.constLast()),
                        static_cast<long long>(ensanchar.constLast()),
                        static_cast<long long>(vigia.enCpu), static_cast<long long>(vigia.enCola));
            std::fflush(stdout);
        }
        std::printf("chat con un mensaje de 6000 emoji distintos: parón más largo al abrir %lld/%lld ms (sin los que "
                    "tomó el anfitrión %lld/%lld ms), al ensanchar %lld/%lld ms (mín./mediana, %d rondas)\n",
                    static_cast<long long>(minimo(abrir)), static_cast<long long>(mediana(abrir)),
                    static_cast<long long>(minimo(abrirPropio)), static_cast<long long>(mediana(abrirPropio)),
                    static_cast<long long>(minimo(ensanchar)), static_cast<long long>(mediana(ensanchar)), rondas);
        std::fflush(stdout);
        peorChat = std::max(mediana(abrir), mediana(ensanchar));
    }
    if (solo == "chat") {
        std::printf("%lld ms de parón más largo al abrir o ensanchar un chat de emoji distintos, la ronda mediana "
                    "(meta: menos de 50)\n",
                    static_cast<long long>(peorChat));
        return 0;
    }

    qint64 peor = peorChat;
    for (const char *nombre : {"emoji-todos.txt", "emoji-lineas.txt"})
        peor = std::max(peor, desplazar(dir.filePath(QString::fromUtf8(nombre)), nombre, rondas));
    if (qEnvironmentVariableIsSet("BENCH_SOLO_DESPLAZAR")) {
        std::printf("%lld ms de parón más largo al desplazar texto de emoji (meta: menos de 50)\n",
                    static_cast<long long>(peor));
        return 0;
    }
    for (const char *nombre : {"linea.txt", "emoji.txt", "Notas.txt"}) {
        const QString ruta = dir.filePath(QString::fromUtf8(nombre));
        VistaTexto v(ruta, QStringLiteral("Texto"), {});
        v.resize(900, 700);
        bool abierto = false;
        peor = std::max(peor, caso(qPrintable(QStringLiteral("texto %1, abrir").arg(nombre)), [&] {
            v.show();
            abierto = esperar([&] { return v.cargado(); });
            // The text painted and whatever the view does after it.
            QElapsedTimer despues;
            despues.start();
            esperar([&] { return despues.elapsed() > 500; });
            return abierto;
        }));
        if (!abierto)
            continue;
        peor = std::max(peor, caso(qPrintable(QStringLiteral("texto %1, 4 teclas").arg(nombre)), [&] {
            return teclear([&](const QString &q) { v.ponerBusqueda(q); }, [&] { return !v.marcando(); });
        }));
        // The person widens the window, then narrows it back.
        peor = std::max(peor, caso(qPrintable(QStringLiteral("texto %1, ensanchar y volver").arg(nombre)), [&] {
            for (const int ancho : {1100, 900}) {
                v.resize(ancho, 700);
                QElapsedTimer despues;
                despues.start();
                esperar([&] { return despues.elapsed() > 300; });
            }
            return true;
        }));
    }
    peor = std::max(peor, caso("tabla de 100000 filas, abrir y 4 teclas", [&] {
        VistaTabla v(dir.filePath(QStringLiteral("Contactos.csv")), QStringLiteral("Contactos"), {});
        v.resize(900, 700);
        v.show();
        if (!esperar([&] { return v.cargada(); }))
            return false;
        return teclear([&](const QString &q) { v.ponerBusqueda(q); }, [&] { return !v.filtrando(); });
    }));
    peor = std::max(peor, caso("tabla de 100000 filas de tres líneas, abrir, 4 teclas y bajar", [&] {
        VistaTabla v(dir.filePath(QStringLiteral("Calendario.csv")), QStringLiteral("Calendario"), {});
        v.resize(900, 700);
        v.show();
        if (!esperar([&] { return v.cargada(); }))
            return false;
        if (!teclear([&](const QString &q) { v.ponerBusqueda(q); }, [&] { return !v.filtrando(); }))
            return false;
        v.ponerBusqueda(QString());
        if (!esperar([&] { return !v.filtrando(); }))
            return false;
        for (int i = 0; i < 5; ++i) {
            v.tabla()->verticalScrollBar()->setValue(v.tabla()->verticalScrollBar()->maximum() * (i + 1) / 5);
            v.tabla()->viewport()->repaint();
            QCoreApplication::processEvents();
        }
        return v.lineas() == VistaTabla::kLineasPorCelda;
    }));
    // The long message's row, repainted five times, then the end of the chat.
    for (const auto &[carpeta, nombre] : {std::pair{"Chats", "chat con un mensaje de 1 MB"},
                                           std::pair{"Emoji6000", "chat con un mensaje de 6000 emoji"},
                                           std::pair{"Emoji20000", "chat con un mensaje de 20000 emoji"}}) {
        peor = std::max(peor, caso(qPrintable(QStringLiteral("%1, abrir, 5 repintados y bajar").arg(QLatin1String(nombre))), [&] {
            VistaConversaciones v(dir.filePath(QLatin1String(carpeta)), QStringLiteral("WhatsApp"), {});
            v.resize(1000, 720);
            v.show();
            if (!esperar([&] { return v.elegido() && v.elegido()->cargada; }))
                return false;
            QCoreApplication::processEvents();
            const int fila = v.burbujas()->model()->rowCount() - 2;
            for (int i = 0; i < 5; ++i) {
                v.burbujas()->scrollTo(v.burbujas()->model()->index(fila, 0));
                v.burbujas()->viewport()->repaint();
                QCoreApplication::processEvents();
            }
            v.burbujas()->verticalScrollBar()->setValue(v.burbujas()->verticalScrollBar()->maximum());
            v.burbujas()->viewport()->repaint();
            QCoreApplication::processEvents();
            return true;
        }));
    }
    {
        // Opened first: only the copy is measured.
        VistaConversaciones v(dir.filePath(QStringLiteral("Largo")), QStringLiteral("WhatsApp"), {});
        v.resize(1000, 720);
        v.show();
        esperar([&] { return v.elegido() && v.elegido()->cargada; });
        for (int i = 0; i < 50; ++i)
            QCoreApplication::processEvents();
        peor = std::max(peor, caso("«Copiar» en un chat de 100000 mensajes", [&] {
            v.copiarChat();
            return esperar([&] { return !v.aviso().isEmpty(); });
        }));
    }
    rusage uso{};
    getrusage(RUSAGE_SELF, &uso);
    std::printf("%lld ms de parón más largo en los visores (meta: menos de 50), %ld MB de memoria como mucho; sin "
                "herramienta con que comparar\n",
                static_cast<long long>(peor), uso.ru_maxrss / 1024);
    return 0;
}
