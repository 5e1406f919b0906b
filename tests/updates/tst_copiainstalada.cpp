#include "Banco.h"
#include "EntornoFijo.h"

#include "platform/Entorno.h"
#include "platform/TrabajoEnDisco.h"
#include "updates/Actualizacion.h"
#include "updates/Actualizador.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QScopeGuard>
#include <QTest>
#include <QThreadPool>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace {

// What guionCortadoDejaUnaVersionEntera hands the script's tools: there
// before any thread, so that it only replaces the values.
void variablesDeLaPrueba()
{
    EntornoFijo::crear({"CUENTA", "MATAR_EN"});
}
Q_CONSTRUCTOR_FUNCTION(variablesDeLaPrueba)

} // namespace

// The installed copy: the watcher of the executable's date, the restart, and
// the install script run for real on a folder of the test's own.
class PruebaCopiaInstalada : public QObject
{
    Q_OBJECT

    std::unique_ptr<Banco> banco;

    // A program that leaves its own name in `marca` when it runs.
    void programa(const QString &ruta, const QByteArray &nombre, const QString &marca)
    {
        banco->escribirFichero(ruta, "#!/bin/sh\necho " + nombre + " > '" + marca.toUtf8() + "'\n");
        QFile::setPermissions(ruta, QFile::permissions(ruta) | QFileDevice::ExeOwner | QFileDevice::ExeUser);
    }

    static QByteArray leer(const QString &ruta)
    {
        QFile f(ruta);
        return f.open(QIODevice::ReadOnly) ? f.readAll().trimmed() : QByteArray();
    }

    // Runs the install script with a sleeping child standing in for the
    // application, and waits for the script to end.
    void correrGuion(const QString &app, const QString &nueva, const QString &descarga)
    {
        const QString guion = descarga + QStringLiteral("/bz-update.sh");
        banco->escribirFichero(guion, Actualizador::textoGuion().toUtf8());
        const bool existia = QFile::exists(app);
        QProcess dormido;
        dormido.start(QStringLiteral("sleep"), {QStringLiteral("1")});
        QVERIFY(dormido.waitForStarted());
        QProcess sh;
        sh.start(QStringLiteral("/bin/sh"), {guion, QString::number(dormido.processId()), app, nueva, descarga});
        QVERIFY(sh.waitForStarted());
        // The script must not touch the copy while the application still runs.
        QTest::qWait(300);
        QVERIFY(dormido.state() != QProcess::NotRunning);
        QCOMPARE(QFile::exists(app), existia);
        QVERIFY(QFile::exists(descarga));
        QTRY_VERIFY_WITH_TIMEOUT(sh.state() == QProcess::NotRunning, 20000);
        QCOMPARE(sh.exitStatus(), QProcess::NormalExit);
        QVERIFY(!QFile::exists(guion));
    }

    // A folder of Brezal's own holding the old version, and a work folder
    // holding the new one unpacked, as the updater leaves them.
    struct Escena
    {
        QString app, nueva, marca;
        std::unique_ptr<CarpetaDeTrabajo> trabajo;
    };

    Escena escena(const QString &nombre)
    {
        Escena e;
        e.app = banco->raiz() + QLatin1Char('/') + nombre;
        e.marca = banco->raiz() + QStringLiteral("/arrancado-") + nombre;
        e.trabajo = std::make_unique<CarpetaDeTrabajo>(QStringLiteral("bz-update"));
        e.nueva = e.trabajo->ruta() + QStringLiteral("/contenido/Brezal.app");
        programa(e.app + QStringLiteral("/bin/brezal"), "vieja", e.marca);
        banco->escribirFichero(e.app + QStringLiteral("/share/brezal/viejo.txt"), "v");
        banco->escribirFichero(e.app + QLatin1Char('/') + Actualizador::marcaCarpetaPropia(), "");
        programa(e.nueva + QStringLiteral("/bin/brezal"), "nueva", e.marca);
        banco->escribirFichero(e.nueva + QStringLiteral("/share/brezal/nuevo.txt"), "n");
        return e;
    }

    // Starts the install script as the updater does, for an application that
    // is `pid`, and lets go of the work folder as the updater does.
    static void lanzar(Escena &e, qint64 pid)
    {
        const QString guion = e.trabajo->ruta() + QStringLiteral("/bz-update-1.sh");
        QFile f(guion);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(Actualizador::textoGuion().toUtf8());
        f.close();
        QVERIFY(Actualizador::lanzarDesligado(QStringLiteral("/bin/sh"),
                                              {guion, QString::number(pid), e.app, e.nueva, e.trabajo->ruta()},
                                              e.trabajo->descriptorDelCerrojo()));
        e.trabajo->soltar();
    }

    // The version the installed folder runs, once it holds one whole version
    // and nothing else: its program and the resources that came with it.
    QByteArray versionEntera(const Escena &e)
    {
        QFile::remove(e.marca);
        if (QProcess::execute(e.app + QStringLiteral("/bin/brezal"), {}) != 0)
            return "no arranca";
        const QByteArray version = leer(e.marca);
        const QString propio = version == "nueva" ? QStringLiteral("nuevo.txt") : QStringLiteral("viejo.txt");
        auto dentro = [](const QString &carpeta) {
            return QDir(carpeta).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
        };
        if (dentro(e.app + QStringLiteral("/share/brezal")) != QStringList{propio})
            return version + " con otros recursos: " + dentro(e.app + QStringLiteral("/share/brezal")).join(',').toUtf8();
        const QStringList restos = dentro(e.app + QStringLiteral("/bin")) + dentro(e.app + QStringLiteral("/share"));
        if (restos != (QStringList{QStringLiteral("brezal"), QStringLiteral("brezal")}))
            return version + " y restos: " + restos.join(',').toUtf8();
        return version;
    }

    // A process id that no process has any longer.
    static qint64 pidTerminado()
    {
        QProcess p;
        p.start(QStringLiteral("sleep"), {QStringLiteral("60")});
        p.waitForStarted();
        const qint64 pid = p.processId();
        p.kill();
        p.waitForFinished();
        return pid;
    }

    static bool libre(const QString &carpeta)
    {
        const int fd = ::open(QFile::encodeName(carpeta).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        const bool si = fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) == 0;
        if (fd >= 0)
            ::close(fd);
        return si;
    }

    static QStringList enDisco()
    {
        return QDir(Entorno::temporalEnDisco()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    }

private Q_SLOTS:
    void init() { banco = std::make_unique<Banco>(); }
    void cleanup()
    {
        // Work folders not handed to a script are removed on the pool.
        QThreadPool::globalInstance()->waitForDone();
        banco.reset();
    }

    void nuevaCopiaEnDisco_data()
    {
        QTest::addColumn<int>("segundos");
        QTest::addColumn<bool>("hayNueva");
        QTest::newRow("dos segundos después: no") << 2 << false;
        QTest::newRow("más nueva") << 30 << true;
        QTest::newRow("más vieja") << -3600 << false;
    }

    void nuevaCopiaEnDisco()
    {
        QFETCH(int, segundos);
        QFETCH(bool, hayNueva);
        const QString exe = banco->raiz() + QStringLiteral("/inst/bin/brezal");
        banco->escribirFichero(exe, "x");
        const QDateTime antes = QDateTime::currentDateTime().addSecs(-600);
        banco->ponerFechaModificacion(exe, antes);
        Entorno::ponerEjecutable(exe);
        Actualizacion w;
        QCOMPARE(w.alArrancar().toSecsSinceEpoch(), antes.toSecsSinceEpoch());
        w.mirar();
        QVERIFY(!w.hayNueva());
        banco->ponerFechaModificacion(exe, antes.addSecs(segundos));
        w.mirar();
        QCOMPARE(w.hayNueva(), hayNueva);
        // Once seen it stays, whatever the file does next.
        banco->ponerFechaModificacion(exe, antes);
        w.mirar();
        QCOMPARE(w.hayNueva(), hayNueva);
    }

    void sinFechaLeibleCuentaDesdeAhora()
    {
        Entorno::ponerEjecutable(banco->raiz() + QStringLiteral("/no-existe/brezal"));
        const QDateTime antes = QDateTime::currentDateTime();
        Actualizacion w;
        QVERIFY(w.alArrancar() >= antes.addSecs(-1));
        w.mirar();
        QVERIFY(!w.hayNueva());
    }

    void reiniciarArrancaElMismoProgramaYSale()
    {
        // A quote and a dollar in the path are taken literally.
        const QString exe = banco->raiz() + QStringLiteral("/it's $HOME/bin/brezal");
        const QString marca = banco->raiz() + QStringLiteral("/arrancado");
        programa(exe, "otra-vez", marca);
        Entorno::ponerEjecutable(exe);
        Actualizacion w;
        QStringList lanzado;
        int salidas = 0;
        w.ponerLanzador([&](const QString &p, const QStringList &a) {
            lanzado = QStringList{p} + a;
            return QProcess::startDetached(p, a);
        });
        w.ponerAlSalir([&] { ++salidas; });
        w.reiniciar();
        QCOMPARE(salidas, 1);
        QCOMPARE(lanzado.first(), QStringLiteral("/bin/sh"));
        QCOMPARE(lanzado.last(), exe);
        QTRY_COMPARE_WITH_TIMEOUT(leer(marca), QByteArray("otra-vez"), 5000);
    }

    void guionCambiaLaCopia()
    {
        const QString app = banco->raiz() + QStringLiteral("/Brezal \"instalado\" $x");
        const QString descarga = banco->raiz() + QStringLiteral("/bz-update-1");
        const QString nueva = descarga + QStringLiteral("/contenido/Brezal.app");
        const QString marca = banco->raiz() + QStringLiteral("/arrancado");
        programa(app + QStringLiteral("/bin/brezal"), "vieja", marca);
        banco->escribirFichero(app + QStringLiteral("/share/brezal/viejo.txt"), "v");
        programa(nueva + QStringLiteral("/bin/brezal"), "nueva", marca);
        banco->escribirFichero(nueva + QStringLiteral("/share/brezal/nuevo.txt"), "n");
        correrGuion(app, nueva, descarga);
        QVERIFY(QFile::exists(app + QStringLiteral("/share/brezal/nuevo.txt")));
        QVERIFY(!QFile::exists(app + QStringLiteral("/share/brezal/viejo.txt")));
        QTRY_COMPARE(leer(marca), QByteArray("nueva"));
        // Neither the old copy set aside, the new one copied beside it, nor
        // the download stays behind.
        for (const QString &donde : {banco->raiz(), app + QStringLiteral("/bin"), app + QStringLiteral("/share")})
            QCOMPARE(QDir(donde).entryList({QStringLiteral("*.bak*"), QStringLiteral("*.new"), QStringLiteral("*.old")},
                                           QDir::AllEntries),
                     QStringList());
        QVERIFY(!QFile::exists(descarga));
    }

    void guionSoloCambiaLoQueTraeLaActualizacion()
    {
        // A folder of Brezal's own can still hold things that are not the
        // update's; nothing but bin/brezal and share/brezal is touched.
        const QString app = banco->raiz() + QStringLiteral("/brezal");
        const QString descarga = banco->raiz() + QStringLiteral("/bz-update-4");
        const QString nueva = descarga + QStringLiteral("/contenido/Brezal.app");
        const QString marca = banco->raiz() + QStringLiteral("/arrancado");
        programa(app + QStringLiteral("/bin/brezal"), "vieja", marca);
        banco->escribirFichero(app + QStringLiteral("/share/brezal/viejo.txt"), "v");
        const QStringList ajenos{QStringLiteral("/bin/otro-programa"), QStringLiteral("/share/keyrings/login.keyring"),
                                 QStringLiteral("/share/Brezal/actividad.json"), QStringLiteral("/pipx/venvs/x/bin/python"),
                                 QStringLiteral("/lib/libotra.so"), QLatin1Char('/') + Actualizador::marcaCarpetaPropia()};
        for (const QString &a : ajenos)
            banco->escribirFichero(app + a, "ajeno " + a.toUtf8());
        programa(nueva + QStringLiteral("/bin/brezal"), "nueva", marca);
        banco->escribirFichero(nueva + QStringLiteral("/share/brezal/nuevo.txt"), "n");
        // Whatever else the archive brings is not copied.
        banco->escribirFichero(nueva + QStringLiteral("/share/keyrings/login.keyring"), "de la descarga");
        correrGuion(app, nueva, descarga);
        QTRY_COMPARE(leer(marca), QByteArray("nueva"));
        QVERIFY(QFile::exists(app + QStringLiteral("/share/brezal/nuevo.txt")));
        QVERIFY(!QFile::exists(app + QStringLiteral("/share/brezal/viejo.txt")));
        for (const QString &a : ajenos)
            QCOMPARE(leer(app + a), QByteArray("ajeno " + a.toUtf8()));
        auto dentro = [](const QString &carpeta) {
            QStringList l = QDir(carpeta).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
            l.sort(Qt::CaseSensitive);
            return l;
        };
        QCOMPARE(dentro(app + QStringLiteral("/bin")), (QStringList{QStringLiteral("brezal"), QStringLiteral("otro-programa")}));
        QCOMPARE(dentro(app + QStringLiteral("/share")),
                 (QStringList{QStringLiteral("Brezal"), QStringLiteral("brezal"), QStringLiteral("keyrings")}));
    }

    void guionConCopiaFallidaDevuelveLaVieja()
    {
        const QString app = banco->raiz() + QStringLiteral("/instalada");
        const QString descarga = banco->raiz() + QStringLiteral("/bz-update-2");
        // The new copy's program cannot run: the copy counts as failed.
        const QString nueva = descarga + QStringLiteral("/contenido/Brezal.app");
        const QString marca = banco->raiz() + QStringLiteral("/arrancado");
        programa(app + QStringLiteral("/bin/brezal"), "vieja", marca);
        banco->escribirFichero(app + QStringLiteral("/share/brezal/viejo.txt"), "v");
        banco->escribirFichero(nueva + QStringLiteral("/share/brezal/nuevo.txt"), "n");
        banco->escribirFichero(nueva + QStringLiteral("/bin/brezal"), "no ejecutable");
        QFile::setPermissions(nueva + QStringLiteral("/bin/brezal"), QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        correrGuion(app, nueva, descarga);
        QCOMPARE(leer(app + QStringLiteral("/bin/brezal")).left(9), QByteArray("#!/bin/sh"));
        QTRY_COMPARE(leer(marca), QByteArray("vieja"));
        QVERIFY(QFile::exists(app + QStringLiteral("/share/brezal/viejo.txt")));
        QVERIFY(!QFile::exists(app + QStringLiteral("/share/brezal/nuevo.txt")));
        QCOMPARE(QDir(app + QStringLiteral("/bin")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
                 QStringList{QStringLiteral("brezal")});
        QCOMPARE(QDir(app + QStringLiteral("/share")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
                 QStringList{QStringLiteral("brezal")});
    }

    // The update's folder stays held from the updater to the script, which
    // copies from it after waiting for the application: a cleaning in that
    // while (Brezal opened again, a second one extracting) leaves it alone.
    void guionTieneLaCarpetaHastaQuitarla()
    {
        Escena e = escena(QStringLiteral("brezal"));
        QProcess aplicacion;
        aplicacion.start(QStringLiteral("sleep"), {QStringLiteral("60")});
        QVERIFY(aplicacion.waitForStarted());
        const QString carpeta = e.trabajo->ruta();
        lanzar(e, aplicacion.processId());
        CarpetaDeTrabajo::limpiarRestos();
        QVERIFY(QFile::exists(e.nueva + QStringLiteral("/bin/brezal")));
        QVERIFY(!libre(carpeta));
        aplicacion.kill();
        aplicacion.waitForFinished();
        QTRY_COMPARE(leer(e.marca), QByteArray("nueva"));
        QVERIFY(!QFile::exists(carpeta));
        QCOMPARE(versionEntera(e), QByteArray("nueva"));
    }

    // The script killed after any one of its steps: the next start finds one
    // whole version, old or new, and nothing of the attempt left.
    void guionCortadoDejaUnaVersionEntera()
    {
        // Each tool the script runs counts its call and, at the chosen one,
        // kills the script once it has done its part.
        const QString envoltorios = banco->raiz() + QStringLiteral("/envoltorios");
        const QString cuenta = banco->raiz() + QStringLiteral("/cuenta");
        for (const char *herramienta : {"cp", "mv", "rm", "sleep", "flock"}) {
            const QString ruta = envoltorios + QLatin1Char('/') + QLatin1String(herramienta);
            banco->escribirFichero(ruta, QByteArray("#!/bin/sh\n"
                                                    "n=$(($(cat \"$CUENTA\") + 1)); echo $n > \"$CUENTA\"\n"
                                                    "PATH=/usr/bin:/bin ") + herramienta + " \"$@\"; r=$?\n"
                                                    "[ \"$n\" = \"$MATAR_EN\" ] && kill -9 $PPID && touch \"$CUENTA.matado\"\n"
                                                    "exit $r\n");
            QFile::setPermissions(ruta, QFile::permissions(ruta) | QFileDevice::ExeOwner);
        }
        const QByteArray path = qgetenv("PATH");
        qputenv("PATH", QFile::encodeName(envoltorios) + ':' + path);
        qputenv("CUENTA", QFile::encodeName(cuenta));
        const auto devolverPath = qScopeGuard([path] {
            qputenv("PATH", path);
            qputenv("CUENTA", QByteArray());
            qputenv("MATAR_EN", QByteArray());
        });

        int pasos = 0;
        for (int matarEn = 0; matarEn == 0 || matarEn <= pasos; ++matarEn) {
            const QString nombre = QStringLiteral("brezal-") + QString::number(matarEn);
            banco->escribirFichero(cuenta, "0");
            QFile::remove(cuenta + QStringLiteral(".matado"));
            qputenv("MATAR_EN", QByteArray::number(matarEn));
            Escena e = escena(nombre);
            lanzar(e, pidTerminado());
            // Run through, the first time, to count the steps.
            QTRY_VERIFY2(QFile::exists(cuenta + QStringLiteral(".matado")) || !leer(e.marca).isEmpty(), qPrintable(nombre));
            if (matarEn == 0) {
                QCOMPARE(leer(e.marca), QByteArray("nueva"));
                pasos = leer(cuenta).toInt();
                QVERIFY(pasos >= 8);
                QTRY_COMPARE(enDisco(), QStringList());
                continue;
            }
            QTRY_VERIFY(libre(e.app));
            // What Brezal does at its next start.
            Entorno::ponerEjecutable(e.app + QStringLiteral("/bin/brezal"));
            Actualizador::repararInstalacion();
            QTRY_VERIFY2((CarpetaDeTrabajo::limpiarRestos(), enDisco().isEmpty()), qPrintable(nombre));
            const QByteArray version = versionEntera(e);
            QVERIFY2(version == "vieja" || version == "nueva", qPrintable(nombre + QStringLiteral(": ") + version));
        }
    }

    // Parts that the script of earlier versions set aside, as
    // "<part>.bak.<its pid>", when it was killed half way.
    void restosDeGuionesAnteriores_data()
    {
        QTest::addColumn<QString>("caso");
        QTest::addColumn<QByteArray>("version");
        QTest::newRow("programa apartado, sin programa") << QStringLiteral("sin programa") << QByteArray("vieja");
        QTest::newRow("ambas apartadas, copia a medias") << QStringLiteral("a medias") << QByteArray("vieja");
        QTest::newRow("recursos viejos que no se llegaron a borrar") << QStringLiteral("sin borrar") << QByteArray("nueva");
    }

    void restosDeGuionesAnteriores()
    {
        QFETCH(QString, caso);
        QFETCH(QByteArray, version);
        Escena e = escena(QStringLiteral("brezal"));
        const QString p = e.app + QStringLiteral("/bin/brezal");
        const QString r = e.app + QStringLiteral("/share/brezal");
        const QString bak = QStringLiteral(".bak.") + QString::number(pidTerminado());
        if (caso == QLatin1String("sin programa")) {
            QVERIFY(QFile::rename(p, p + bak));
        } else if (caso == QLatin1String("a medias")) {
            QVERIFY(QFile::rename(p, p + bak));
            QVERIFY(QFile::rename(r, r + bak));
            QVERIFY(QFile::copy(e.nueva + QStringLiteral("/bin/brezal"), p));
            banco->escribirFichero(r + QStringLiteral("/a-medias"), "");
        } else {
            QVERIFY(QFile::rename(r, r + bak));
            QVERIFY(QFile::remove(p));
            QVERIFY(QFile::copy(e.nueva + QStringLiteral("/bin/brezal"), p));
            banco->escribirFichero(r + QStringLiteral("/nuevo.txt"), "n");
        }
        // One whose script still runs is its script's.
        const QString vivo = p + QStringLiteral(".bak.") + QString::number(QCoreApplication::applicationPid());
        banco->escribirFichero(vivo, "de un guion en marcha");
        // Their scripts lay beside the update's folder.
        const QString guion = Entorno::temporalPrivado() + QStringLiteral("/bz-update-1B2C.sh");
        banco->escribirFichero(guion, Actualizador::textoGuion().toUtf8());
        Entorno::ponerEjecutable(p);
        Actualizador::repararInstalacion();
        QVERIFY(QFile::remove(vivo));
        QVERIFY(!QFile::exists(guion));
        QCOMPARE(versionEntera(e), version);
    }

    // While a script changes the folder, nothing of it is touched.
    void noReparaLaCarpetaQueCambiaUnGuion()
    {
        Escena e = escena(QStringLiteral("brezal"));
        const QString p = e.app + QStringLiteral("/bin/brezal");
        QVERIFY(QFile::copy(e.nueva + QStringLiteral("/bin/brezal"), p + QStringLiteral(".new")));
        const int fd = ::open(QFile::encodeName(e.app).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        QVERIFY(fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) == 0);
        Entorno::ponerEjecutable(p);
        Actualizador::repararInstalacion();
        QVERIFY(QFile::exists(p + QStringLiteral(".new")));
        ::close(fd);
        Actualizador::repararInstalacion();
        QVERIFY(!QFile::exists(p + QStringLiteral(".new")));
        QCOMPARE(versionEntera(e), QByteArray("vieja"));
    }

    void guionSinPoderApartarNoCopiaNada()
    {
        // The installed folder is not there to rename: nothing may be copied
        // in its place.
        const QString app = banco->raiz() + QStringLiteral("/no-instalada");
        const QString descarga = banco->raiz() + QStringLiteral("/bz-update-3");
        const QString nueva = descarga + QStringLiteral("/contenido/Brezal.app");
        programa(nueva + QStringLiteral("/bin/brezal"), "nueva", banco->raiz() + QStringLiteral("/arrancado"));
        correrGuion(app, nueva, descarga);
        QVERIFY(!QFile::exists(app));
        QVERIFY(!QFile::exists(banco->raiz() + QStringLiteral("/arrancado")));
    }
};

QTEST_GUILESS_MAIN(PruebaCopiaInstalada)
#include "tst_copiainstalada.moc"
