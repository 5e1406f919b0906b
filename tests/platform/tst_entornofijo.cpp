#include "EntornoFijo.h"

#include <QCoreApplication>
#include <QProcess>
#include <QProcessEnvironment>
#include <QtTest>

#include <cstdio>
#include <cstdlib>

#include <sys/resource.h>

extern char **environ;

// The guard every test executable carries: once the application object
// exists, a change that adds or removes an environment variable stops the
// process, by whichever call it comes; replacing a value does not. Each case
// is this same executable started again as a child that makes one change.

namespace {

const char *const kPapel = "BREZAL_ENTORNO_PAPEL";
const char *const kCreada = "BREZAL_ENTORNO_CREADA";       // made by the constructor function below
const char *const kHeredada = "BREZAL_ENTORNO_HEREDADA";   // in the child's environment from its start
const char *const kNueva = "BREZAL_ENTORNO_NUEVA";         // in nobody's

void variablesDeLaPrueba()
{
    EntornoFijo::crear({kCreada});
}
Q_CONSTRUCTOR_FUNCTION(variablesDeLaPrueba)

// The child: one change of its environment, with the application made
// except where the case says before. 0 when nothing stopped it.
int jugar(const QByteArray &papel, int argc, char *argv[])
{
    // A stopped child leaves no core file behind.
    const rlimit sinNucleo{0, 0};
    setrlimit(RLIMIT_CORE, &sinNucleo);
    static char nuevaConPutenv[] = "BREZAL_ENTORNO_NUEVA=x";
    static char heredadaSinIgual[] = "BREZAL_ENTORNO_HEREDADA";
    static char *otroArray[] = {nuevaConPutenv, nullptr};

    if (papel == "nueva antes de la aplicación")
        qputenv(kNueva, "x");
    QCoreApplication app(argc, argv);
    if (papel == "qputenv de una nueva")
        qputenv(kNueva, "x");
    else if (papel == "setenv de una nueva")
        setenv(kNueva, "x", 0);
    else if (papel == "putenv de una nueva")
        putenv(nuevaConPutenv);
    else if (papel == "qunsetenv de una heredada")
        qunsetenv(kHeredada);
    else if (papel == "putenv sin valor de una heredada")
        putenv(heredadaSinIgual);
    else if (papel == "clearenv")
        clearenv();
    else if (papel == "environ cambiado a mano")
        environ = otroArray;
    else if (papel == "solo valores") {
        qputenv(kCreada, "otro valor");
        qputenv(kHeredada, QByteArray());
        setenv(kHeredada, "no se pone", 0);
        // Removing one that is not there changes nothing.
        qunsetenv(kNueva);
        if (qgetenv(kCreada) != "otro valor" || !qEnvironmentVariableIsSet(kHeredada)
            || !qEnvironmentVariableIsEmpty(kHeredada))
            return 3;
    } else if (papel != "nueva antes de la aplicación") {
        return 2;
    }
    return 0;
}

} // namespace

class PruebaEntornoFijo : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void cambiosConLaAplicacionCreada_data()
    {
        QTest::addColumn<QByteArray>("papel");
        QTest::addColumn<bool>("parado");
        QTest::addColumn<int>("estado");          // when not stopped
        QTest::addColumn<QString>("enElError");   // empty: nothing said
        const QString nueva = QStringLiteral("«BREZAL_ENTORNO_NUEVA»");
        const QString heredada = QStringLiteral("«BREZAL_ENTORNO_HEREDADA»");
        QTest::newRow("qputenv de una nueva") << QByteArray("qputenv de una nueva") << true << 0 << nueva;
        QTest::newRow("setenv de una nueva") << QByteArray("setenv de una nueva") << true << 0 << nueva;
        QTest::newRow("putenv de una nueva") << QByteArray("putenv de una nueva") << true << 0 << nueva;
        QTest::newRow("qunsetenv de una heredada") << QByteArray("qunsetenv de una heredada") << true << 0 << heredada;
        QTest::newRow("putenv sin valor de una heredada") << QByteArray("putenv sin valor de una heredada") << true << 0
                                                          << heredada;
        QTest::newRow("clearenv") << QByteArray("clearenv") << true << 0 << QStringLiteral("vacía todo el entorno");
        QTest::newRow("environ cambiado a mano") << QByteArray("environ cambiado a mano") << false << 1
                                                 << QStringLiteral("el entorno cambió de sitio o de tamaño");
        QTest::newRow("solo valores") << QByteArray("solo valores") << false << 0 << QString();
        QTest::newRow("nueva antes de la aplicación") << QByteArray("nueva antes de la aplicación") << false << 0
                                                      << QString();
    }

    void cambiosConLaAplicacionCreada()
    {
        QFETCH(QByteArray, papel);
        QFETCH(bool, parado);
        QFETCH(int, estado);
        QFETCH(QString, enElError);
        // The child's own environment: nothing here changes this one's.
        QProcessEnvironment entorno = QProcessEnvironment::systemEnvironment();
        entorno.insert(QString::fromLatin1(kPapel), QString::fromUtf8(papel));
        entorno.insert(QString::fromLatin1(kHeredada), QStringLiteral("de antes"));
        entorno.remove(QString::fromLatin1(kNueva));
        QProcess hijo;
        hijo.setProcessEnvironment(entorno);
        hijo.start(QCoreApplication::applicationFilePath(), {});
        QVERIFY2(hijo.waitForFinished(kEsperaMaxima), qPrintable(hijo.errorString()));
        const QString error = QString::fromUtf8(hijo.readAllStandardError());
        if (parado) {
            QCOMPARE(hijo.exitStatus(), QProcess::CrashExit);
        } else {
            QCOMPARE(hijo.exitStatus(), QProcess::NormalExit);
            QCOMPARE(hijo.exitCode(), estado);
        }
        if (enElError.isEmpty())
            QVERIFY2(!error.contains(QLatin1String("FAIL!")), qPrintable(error));
        else
            QVERIFY2(error.contains(QLatin1String("FAIL!")) && error.contains(enElError), qPrintable(error));
    }
};

int main(int argc, char *argv[])
{
    const QByteArray papel = qgetenv(kPapel);
    if (!papel.isEmpty())
        return jugar(papel, argc, argv);
    QCoreApplication app(argc, argv);
    PruebaEntornoFijo prueba;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&prueba, argc, argv);
}

#include "tst_entornofijo.moc"
