#include "Banco.h"
#include "EntornoFijo.h"
#include "GrupoComunOcupado.h"
#include "MediosDePrueba.h"

#include "backupdata/MedioArchivo.h"
#include "backupdata/vistas/VistaMedioGrande.h"
#include "platform/Modulos.h"
#include "platform/MotorDeMedios.h"
#include "ui/vistas/Tema.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QAudioDevice>
#include <QMediaDevices>
#include <QMediaPlayer>
#include <QToolButton>
#include <QtTest>

#include <memory>

// The preview on a computer with no sound device at all: a process of its
// own, because Qt asks for the sound server once per process.
class PruebaMediosSinSonido : public QObject
{
    Q_OBJECT

    std::unique_ptr<Banco> banco;
    QString carpeta;

public:
    // Called by QTEST_MAIN before the application object, before any
    // thread: the back-end chosen as the program does, and the sound server's
    // variable made, for initTestCase to point it where there is none.
    static void initMain()
    {
        MotorDeMedios::elegir();
        EntornoFijo::crear({"PULSE_SERVER"});
    }

private Q_SLOTS:
    void initTestCase()
    {
        banco = std::make_unique<Banco>();
        carpeta = banco->raiz() + "/medios";
        QVERIFY(QDir().mkpath(carpeta));
        // A sound server that is not there: no device, whatever this machine has.
        qputenv("PULSE_SERVER", QStringLiteral("unix:%1/no-hay-sonido").arg(banco->raiz()).toUtf8());
        Tema::aplicar(*qApp);
        QVERIFY(QMediaDevices::audioOutputs().isEmpty());
    }

    void cleanupTestCase() { banco.reset(); }

    // The first player of a run loads the media module, some seventy
    // libraries: never on the window's thread, which shows the sheet's
    // heading meanwhile. Here the thread that loads modules is held while
    // the sheet is made, so the module cannot have been loaded by then.
    void elPrimerReproductorSeCargaAparte()
    {
        const QString ruta = carpeta + "/IMG_0002.MOV";
        const QString hecho = hacerMedio(FormaDeMedio::hevcMov, ruta);
        QVERIFY2(hecho.isEmpty(), qPrintable(hecho));
        QVERIFY(!Modulos::cargado(QStringLiteral("medios")));
        GrupoComunOcupado ocupado(&Modulos::cargador());
        QVERIFY(ocupado.lleno());
        VistaMedioGrande v(*MedioArchivo::porNombre(ruta), [] {});
        v.resize(820, 620);
        v.show();
        QVERIFY(v.cargando());
        QVERIFY(!v.reproductor());
        QVERIFY(!Modulos::cargado(QStringLiteral("medios")));
        QVERIFY(v.findChild<QToolButton *>("cerrar"));
        ocupado.soltar();
        QTRY_VERIFY(!v.cargando());
        QVERIFY(Modulos::cargado(QStringLiteral("medios")));
        QVERIFY(v.reproductor());
        QTRY_VERIFY(v.reproductor()->duration() > 0);
    }

    // A video plays to its end without sound and says why it is silent.
    void videoSinSonido()
    {
        const QString ruta = carpeta + "/IMG_0001.MOV";
        const QString hecho = hacerMedio(FormaDeMedio::hevcMov, ruta);
        QVERIFY2(hecho.isEmpty(), qPrintable(hecho));
        VistaMedioGrande v(*MedioArchivo::porNombre(ruta), [] {});
        v.resize(820, 620);
        v.show();
        QTRY_VERIFY(!v.cargando());
        QMediaPlayer *jugador = v.reproductor();
        QVERIFY(jugador);
        QCOMPARE(v.problemaDeReproduccion(), QStringLiteral("Sin sonido: este ordenador no tiene salida de sonido."));
        QTRY_VERIFY(jugador->duration() > 0);
        v.findChild<QToolButton *>("play")->click();
        QTRY_COMPARE(jugador->mediaStatus(), QMediaPlayer::EndOfMedia);
        QVERIFY(jugador->position() >= jugador->duration() - 100);
    }

    // A voice memo cannot be heard: the preview says so and offers no play.
    void audioSinSonido()
    {
        const QString ruta = carpeta + "/Nota.m4a";
        const QString hecho = hacerMedio(FormaDeMedio::aacM4a, ruta);
        QVERIFY2(hecho.isEmpty(), qPrintable(hecho));
        VistaMedioGrande v(*MedioArchivo::porNombre(ruta), [] {});
        v.resize(820, 620);
        v.show();
        QTRY_VERIFY(!v.cargando());
        QVERIFY(v.reproductor());
        QCOMPARE(v.problemaDeReproduccion(),
                 QStringLiteral("No se puede reproducir este audio: este ordenador no tiene salida de sonido."));
        QVERIFY(!v.findChild<QToolButton *>("play")->isEnabled());
        QVERIFY(v.findChild<QLabel *>("noSeReproduce")->isVisible());
    }
};

QTEST_MAIN(PruebaMediosSinSonido)
#include "tst_mediosinsonido.moc"
