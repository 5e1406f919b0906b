#include "AutenticadorGuionado.h"
#include "Banco.h"

#include "core/Modelo.h"
#include "core/PrimerMarco.h"
#include "tasks/Diario.h"
#include "ui/Cerradura.h"
#include "ui/vistas/Tema.h"
#include "ui/vistas/VistaBloqueo.h"
#include "ventana/BarraLateral.h"
#include "ventana/VistaPrincipal.h"

#include <QApplication>
#include <QFontDatabase>
#include <QSignalSpy>
#include <QWidget>
#include <QtTest>

// At start the device list and the account's password status are child
// processes, and the symbols' font and the parts of the window that the lock
// screen hides are not needed to draw it: they wait for the window's first
// frame, or for the second that stands for a window the system never draws.
class PruebaPrimerMarco : public QObject
{
    Q_OBJECT

    // The bound of the wait for a window never drawn: well above what a
    // busy machine spends between the start of the wait and a check that
    // nothing has started yet, and well below the test kit's.
    static constexpr int kPlazo = 10000;

    std::unique_ptr<Banco> banco;
    std::shared_ptr<AutenticadorGuionado> autenticador;

private Q_SLOTS:
    void init()
    {
        banco = std::make_unique<Banco>();
        Diario::reiniciarParaPruebas();
        banco->instalarFalsos({QStringLiteral("idevice_id"), QStringLiteral("ideviceinfo")});
        banco->conectarIPhones({});
        autenticador = std::make_shared<AutenticadorGuionado>();
        autenticador->hayContrasena = false;
        Autenticador::ponerActual(autenticador);
    }

    void cleanup()
    {
        Autenticador::ponerActual({});
        banco.reset();
    }

    // First of all: once registered, the font stays for the whole process.
    void laFuenteDeSimbolosEspera()
    {
        PrimerMarco::esperar(kPlazo);
        Tema::aplicar(*qApp);
        QVERIFY(QFontDatabase::applicationFontFamilies(0).isEmpty());
        QWidget ventana;
        ventana.resize(200, 100);
        ventana.show();
        QTRY_COMPARE(QFontDatabase::applicationFontFamilies(0), QStringList{QStringLiteral("Material Icons")});
    }

    void loQueTapaElBloqueoEspera_data()
    {
        QTest::addColumn<bool>("conVentana");
        QTest::newRow("la ventana se pinta") << true;
        QTest::newRow("ninguna ventana se pinta") << false;
    }

    void loQueTapaElBloqueoEspera()
    {
        QFETCH(bool, conVentana);
        autenticador->hayContrasena = true;
        PrimerMarco::esperar(kPlazo);
        Modelo modelo;
        VistaPrincipal ventana(modelo, {});
        QVERIFY(!ventana.findChild<BarraLateral *>());
        if (conVentana) {
            ventana.resize(VistaPrincipal::anchoMinimo, VistaPrincipal::altoMinimo);
            ventana.show();
        }
        QTRY_VERIFY(ventana.findChild<BarraLateral *>());
        // Built behind the lock, which is still closed.
        QVERIFY(!ventana.cerradura().abierta());
        QVERIFY(!ventana.barra().isVisibleTo(&ventana));
        QVERIFY(ventana.bloqueo().isVisibleTo(&ventana));
    }

    void esperanAlPrimerMarco_data()
    {
        QTest::addColumn<bool>("conVentana");
        QTest::newRow("la ventana se pinta") << true;
        QTest::newRow("ninguna ventana se pinta") << false;
    }

    void esperanAlPrimerMarco()
    {
        QFETCH(bool, conVentana);
        PrimerMarco::esperar(kPlazo);
        Modelo modelo;
        Cerradura cerradura;
        QSignalSpy fin(&modelo, &Modelo::busquedaTerminada);
        cerradura.abrir();
        // The first frame already says that it is looking.
        QVERIFY(modelo.buscando());
        QVERIFY(!cerradura.abierta());
        // Less than the second that stands for a frame: nothing has started.
        QTest::qWait(300);
        QVERIFY(banco->llamadas(QStringLiteral("idevice_id")).isEmpty());
        QCOMPARE(autenticador->consultas.load(), 0);
        QVERIFY(fin.isEmpty());

        QWidget ventana;
        if (conVentana) {
            ventana.resize(200, 100);
            ventana.show();
        }
        QVERIFY(esperar(fin));
        QVERIFY(!banco->llamadasA(QStringLiteral("idevice_id"), QStringLiteral("-l")).isEmpty());
        QTRY_VERIFY(cerradura.abierta());
        QCOMPARE(autenticador->consultas.load(), 1);
        QVERIFY(!PrimerMarco::pendiente());
    }

    void sinEsperaEmpiezanEnSeguida()
    {
        Modelo modelo;
        Cerradura cerradura;
        QSignalSpy fin(&modelo, &Modelo::busquedaTerminada);
        cerradura.abrir();
        QVERIFY(esperar(fin));
        QTRY_VERIFY(cerradura.abierta());
        QCOMPARE(autenticador->consultas.load(), 1);
    }

    // A context gone before the frame takes its work with it.
    void loQueMuereAntesNoCorre()
    {
        PrimerMarco::esperar(kPlazo);
        bool corrio = false;
        {
            QObject contexto;
            PrimerMarco::luego(&contexto, [&corrio] { corrio = true; });
        }
        bool otro = false;
        QObject vivo;
        PrimerMarco::luego(&vivo, [&otro] { otro = true; });
        QTRY_VERIFY(otro);
        QVERIFY(!corrio);
    }
};

QTEST_MAIN(PruebaPrimerMarco)
#include "tst_primermarco.moc"
