#include "Banco.h"
#include "EscritorioFalso.h"

#include "core/Modelo.h"
#include "platform/Escritorio.h"
#include "tasks/Diario.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QScopeGuard>
#include <QtTest>

#include <memory>

namespace {

const QString kServicio = QStringLiteral("org.freedesktop.FileManager1");
const QString kObjeto = QStringLiteral("/org/freedesktop/FileManager1");

} // namespace

// A file manager on the session bus that only notes what it was asked to show.
class GestorFalso : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.FileManager1")
public:
    QList<QStringList> pedidos;

public Q_SLOTS:
    void ShowItems(const QStringList &uris, const QString &arranque)
    {
        Q_UNUSED(arranque)
        pedidos << uris;
    }
};

// Stands for the desktop's opener: what QDesktopServices would hand to xdg-open.
class Abridor : public QObject
{
    Q_OBJECT
public:
    QList<QUrl> abiertas;

public Q_SLOTS:
    void abrir(const QUrl &url) { abiertas << url; }
};

class PruebaEscritorio : public QObject
{
    Q_OBJECT

    std::unique_ptr<Banco> banco;
    Abridor abridor;

private Q_SLOTS:
    void init()
    {
        banco = std::make_unique<Banco>();
        Diario::reiniciarParaPruebas();
        abridor.abiertas.clear();
        QDesktopServices::setUrlHandler(QStringLiteral("file"), &abridor, "abrir");
    }

    void cleanup()
    {
        QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
        Diario::reiniciarParaPruebas();
        banco.reset();
    }

    void abrirEnFinderCreaLaCarpeta()
    {
        banco->instalarFalsos({QStringLiteral("idevice_id"), QStringLiteral("ideviceinfo")});
        banco->conectarIPhones({});
        EscritorioFalso escritorio;
        Modelo m;
        const QString carpeta = banco->home() + QStringLiteral("/Brezal/iPhone/Informes/2026");
        QVERIFY(!QFileInfo::exists(carpeta));
        m.abrirEnFinder(carpeta);
        QVERIFY(QFileInfo(carpeta).isDir());
        QCOMPARE(escritorio.mostradas, QStringList{carpeta});
        m.abrirEnFinder(QString());
        QCOMPARE(escritorio.mostradas.size(), 1);
    }

    void laCosturaVuelveAlEscritorioReal()
    {
        Escritorio *real = &Escritorio::actual();
        {
            EscritorioFalso falso;
            QCOMPARE(&Escritorio::actual(), static_cast<Escritorio *>(&falso));
        }
        QCOMPARE(&Escritorio::actual(), real);
    }

    void abrirPasaPorElEscritorio()
    {
        const QUrl url = QUrl::fromLocalFile(banco->home() + QStringLiteral("/informe.html"));
        Escritorio::actual().abrir(url);
        QCOMPARE(abridor.abiertas, QList<QUrl>{url});
    }

    void mostrarConGestorDeArchivos()
    {
        QDBusConnection bus = QDBusConnection::sessionBus();
        if (!bus.isConnected())
            QSKIP("sin bus de sesión");
        GestorFalso gestor;
        if (!bus.registerObject(kObjeto, &gestor, QDBusConnection::ExportAllSlots))
            QSKIP("otro objeto ocupa la ruta del gestor de archivos");
        auto soltar = qScopeGuard([&bus] {
            bus.unregisterObject(kObjeto);
            bus.unregisterService(kServicio);
        });
        if (!bus.registerService(kServicio))
            QSKIP("hay un gestor de archivos de verdad en este bus");
        const QString carpeta = banco->home() + QStringLiteral("/Brezal/iPhone de Ana");
        QDir().mkpath(carpeta);
        Escritorio::actual().mostrarEnCarpeta(carpeta);
        QTRY_COMPARE(gestor.pedidos.size(), 1);
        QCOMPARE(gestor.pedidos.first(), QStringList{QUrl::fromLocalFile(carpeta).toString(QUrl::FullyEncoded)});
        // Spaces and other characters travel as a proper file URL.
        QVERIFY(gestor.pedidos.first().first().contains(QStringLiteral("iPhone%20de%20Ana")));
        QTest::qWait(50);
        QVERIFY(abridor.abiertas.isEmpty());

        // The name is there but nothing answers: the folder is opened instead.
        bus.unregisterObject(kObjeto);
        Escritorio::actual().mostrarEnCarpeta(carpeta);
        QTRY_COMPARE(abridor.abiertas.size(), 1);
        QCOMPARE(abridor.abiertas.first(), QUrl::fromLocalFile(carpeta));
    }

    void sinGestorSeAbreLaCarpeta_data()
    {
        QTest::addColumn<bool>("esFichero");
        QTest::newRow("una carpeta se abre ella misma") << false;
        QTest::newRow("un fichero abre la carpeta que lo tiene") << true;
    }

    void sinGestorSeAbreLaCarpeta()
    {
        QFETCH(bool, esFichero);
        QDBusConnection bus = QDBusConnection::sessionBus();
        // A real file manager, running or startable, would open a window.
        if (bus.isConnected()
            && (bus.interface()->isServiceRegistered(kServicio)
                || bus.interface()->activatableServiceNames().value().contains(kServicio)))
            QSKIP("hay un gestor de archivos de verdad en este bus");
        const QString carpeta = banco->home() + QStringLiteral("/Brezal/iPhone/Fotos");
        const QString fichero = carpeta + QStringLiteral("/IMG_0001.JPG");
        banco->escribirFichero(fichero, "jpg");
        Escritorio::actual().mostrarEnCarpeta(esFichero ? fichero : carpeta);
        QTRY_COMPARE_WITH_TIMEOUT(abridor.abiertas.size(), 1, 30000);
        QCOMPARE(abridor.abiertas.first(), QUrl::fromLocalFile(carpeta));
    }
};

QTEST_MAIN(PruebaEscritorio)
#include "tst_escritorio.moc"
