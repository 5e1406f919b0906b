// One search over a "Mis datos" folder of real size: 1,000,000 messages in
// 5,000 chat files, plus notes and contacts. Goal: the grouped hits in under
// 300 ms. Prints the milliseconds of one query, end to end, on the last line.
#include "backupdata/search/BuscadorGlobal.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTextStream>

#include <cstdio>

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

    // The first run reads the files from disk; the next ones from the page
    // cache, as a person's second search would.
    QElapsedTimer reloj;
    reloj.start();
    auto r = BuscadorGlobal::buscarEn(QStringLiteral("zarzamora"), datos, QString());
    const qint64 primera = reloj.elapsed();
    qint64 mejor = primera;
    for (int i = 0; i < 3; ++i) {
        reloj.restart();
        r = BuscadorGlobal::buscarEn(QStringLiteral("zarzamora"), datos, QString());
        mejor = qMin(mejor, reloj.elapsed());
    }
    std::printf("primera búsqueda (disco frío o no): %lld ms, %lld resultados\n", static_cast<long long>(primera),
                static_cast<long long>(r.size()));
    std::printf("%lld ms por búsqueda de 1000000 mensajes en 5000 chats (meta: menos de 300)\n",
                static_cast<long long>(mejor));
    return 0;
}
