#include "Banco.h"

#include "platform/Entorno.h"
#include "updates/Actualizacion.h"
#include "updates/Actualizador.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTest>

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
        const QString guion = banco->raiz() + QStringLiteral("/bz-update.sh");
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

private Q_SLOTS:
    void init() { banco = std::make_unique<Banco>(); }
    void cleanup() { banco.reset(); }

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
        // Neither the old copy set aside nor the download stays behind.
        for (const QString &donde : {banco->raiz(), app + QStringLiteral("/bin"), app + QStringLiteral("/share")})
            QCOMPARE(QDir(donde).entryList({QStringLiteral("*.bak*")}, QDir::AllEntries), QStringList());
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
