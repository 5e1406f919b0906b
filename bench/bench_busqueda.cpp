// One search over a "Mis datos" folder of real size: 1,000,000 messages in
// 5,000 chat files, plus notes, contacts and an index of 50,000 analysed
// photos. Goals: the grouped hits in under 300 ms, and no more than 1.5 times
// the processor time of `grep -rilF` over the same files. The last line starts
// with that ratio; the line before it gives the milliseconds of one query.
#include "backupdata/search/BuscadorGlobal.h"
#include "photoanalysis/FichaFoto.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTextStream>

#include <algorithm>
#include <cstdio>
#include <sys/resource.h>
#include <sys/time.h>

namespace {

const char *const kPalabras[] = {"hola", "qué", "tal", "vienes", "mañana", "cena", "casa", "trabajo", "vale",
                                 "perfecto", "luego", "te", "llamo", "ahora", "café", "tarde", "niños", "coche"};

void escribir(const QString &ruta, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(ruta).absolutePath());
    QFile f(ruta);
    if (f.open(QIODevice::WriteOnly))
        f.write(bytes);
}

qint64 microsegundos(const timeval &t)
{
    return qint64(t.tv_sec) * 1000000 + t.tv_usec;
}

// Processor time, user and system, of this process or of its finished children.
qint64 procesador(int quien)
{
    rusage uso {};
    getrusage(quien, &uso);
    return microsegundos(uso.ru_utime) + microsegundos(uso.ru_stime);
}

}

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    const QString datos = dir.filePath(QStringLiteral("Mis datos"));
    constexpr int kChats = 5000;
    constexpr int kPorChat = 200;
    quint32 semilla = 12345;
    auto azar = [&semilla] { return (semilla = semilla * 1103515245u + 12345u) >> 8; };
    for (int c = 0; c < kChats; ++c) {
        QByteArray texto;
        texto.reserve(kPorChat * 70);
        const QByteArray nombre = "Contacto " + QByteArray::number(c);
        for (int i = 0; i < kPorChat; ++i) {
            texto += "[05/03/2024 18:" + QByteArray::number(10 + i % 50) + "] " + (i % 2 ? nombre : "YO") + ": ";
            const int n = 3 + int(azar() % 9);
            for (int w = 0; w < n; ++w) {
                texto += kPalabras[azar() % (sizeof kPalabras / sizeof *kPalabras)];
                texto += ' ';
            }
            // A rare word, in about one chat in fifty.
            if (c % 50 == 7 && i == 100)
                texto += "Zarzamora";
            texto += '\n';
        }
        const QString carpeta = c % 3 ? QStringLiteral("Mensajes") : QStringLiteral("WhatsApp/Chats");
        escribir(datos + QLatin1Char('/') + carpeta + QStringLiteral("/chat %1.txt").arg(c), texto);
    }
    QByteArray notas = "TUS NOTAS\n\n";
    for (int i = 0; i < 2000; ++i)
        notas += "── Nota " + QByteArray::number(i) + "  (01/01/2024 10:00)\nla lista de la compra y zarzamora\n\n";
    escribir(datos + QStringLiteral("/Notas.txt"), notas);
    QByteArray contactos = "Nombre;Apellidos;Empresa;Teléfono o correo\n";
    for (int i = 0; i < 5000; ++i)
        contactos += "Nombre " + QByteArray::number(i) + ";Apellido;Empresa;600" + QByteArray::number(i) + "\n";
    escribir(datos + QStringLiteral("/Contactos.csv"), contactos);

    // The photo index as the analysis writes it: 50,000 records, a few of
    // them with the word, with recognised text and face prints.
    const QString fotos = dir.filePath(QStringLiteral("Fotos"));
    QDir().mkpath(fotos);
    QJsonArray fichas;
    for (int i = 0; i < 50000; ++i) {
        FichaFoto f;
        f.ruta = fotos + QStringLiteral("/IMG_%1.jpg").arg(i, 5, 10, QLatin1Char('0'));
        f.etiquetas = {QStringLiteral("Persona"), QString::fromUtf8(kPalabras[azar() % 18])};
        if (i % 3 == 0)
            f.texto = QStringLiteral("TICKET SUPERMERCADO %1 pan leche huevos total 12,40 EUR gracias por su visita").arg(i);
        if (i % 2 == 0)
            f.caraHuella = QString(172, QLatin1Char('A' + i % 26));
        f.caras = i % 2;
        if (i % 5000 == 0) {
            f.texto += QStringLiteral(" zarzamora");
            escribir(f.ruta, "jpg");
        }
        fichas.append(f.json());
    }
    const QString indice = fotos + QStringLiteral("/.indice-fotos.json");
    escribir(indice, QJsonDocument(fichas).toJson(QJsonDocument::Compact));

    // The first run reads the files from disk and the index whole; the next
    // ones, the files from the page cache, as a person's second search would.
    QElapsedTimer reloj;
    reloj.start();
    auto r = BuscadorGlobal::buscarEn(QStringLiteral("zarzamora"), datos, indice);
    const qint64 primera = reloj.elapsed();
    constexpr int kVeces = 7;
    QList<qint64> relojes, cpus, relojesGrep, cpusGrep;
    const QString grep = QStandardPaths::findExecutable(QStringLiteral("grep"));
    for (int i = 0; i < kVeces; ++i) {
        // Interleaved, so that both see the same machine.
        qint64 antes = procesador(RUSAGE_SELF);
        reloj.restart();
        r = BuscadorGlobal::buscarEn(QStringLiteral("zarzamora"), datos, indice);
        relojes << reloj.nsecsElapsed() / 1000;
        cpus << procesador(RUSAGE_SELF) - antes;
        if (grep.isEmpty())
            continue;
        antes = procesador(RUSAGE_CHILDREN);
        QProcess p;
        p.setStandardOutputFile(QProcess::nullDevice());
        reloj.restart();
        p.start(grep, {QStringLiteral("-rilF"), QStringLiteral("zarzamora"), datos, indice});
        p.waitForFinished(-1);
        relojesGrep << reloj.nsecsElapsed() / 1000;
        cpusGrep << procesador(RUSAGE_CHILDREN) - antes;
    }
    auto mediana = [](QList<qint64> v) {
        std::sort(v.begin(), v.end());
        return v.isEmpty() ? qint64(0) : v.at(v.size() / 2);
    };
    std::printf("primera búsqueda (disco frío o no, índice sin leer): %lld ms, %lld resultados\n",
                static_cast<long long>(primera), static_cast<long long>(r.size()));
    std::printf("índice de fotos: %lld bytes, 50000 fichas\n", static_cast<long long>(QFileInfo(indice).size()));
    std::printf("%lld ms por búsqueda de 1000000 mensajes en 5000 chats y 50000 fotos (meta: menos de 300); "
                "grep -rilF: %lld ms\n",
                static_cast<long long>(mediana(relojes) / 1000), static_cast<long long>(mediana(relojesGrep) / 1000));
    if (grep.isEmpty()) {
        std::printf("0.0 × grep en tiempo de procesador: no hay grep con que comparar\n");
        return 0;
    }
    const double cpu = double(mediana(cpus)) / double(qMax<qint64>(1, mediana(cpusGrep)));
    const double porReloj = double(mediana(relojes)) / double(qMax<qint64>(1, mediana(relojesGrep)));
    std::printf("%.2f × grep -rilF en tiempo de procesador (meta: 1.5 como mucho; %.1f ms contra %.1f ms); "
                "por el reloj %.2f ×\n",
                cpu, double(mediana(cpus)) / 1000.0, double(mediana(cpusGrep)) / 1000.0, porReloj);
    return 0;
}
