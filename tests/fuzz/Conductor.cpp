// Runs a harness's entry point over its kept inputs, as a plain test: each
// argument is a folder of them. An input named "…+ceros-N" is its bytes and
// then N zero bytes, so that a large input takes no room among the sources.
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <cstddef>
#include <cstdint>
#include <cstdio>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *datos, size_t largo);

int main(int argc, char **argv)
{
    int hechas = 0;
    static const QRegularExpression ceros(QStringLiteral("\\+ceros-(\\d+)$"));
    for (int i = 1; i < argc; ++i) {
        const QDir carpeta(QFile::decodeName(argv[i]));
        for (const QFileInfo &e : carpeta.entryInfoList(QDir::Files | QDir::Hidden, QDir::Name)) {
            QFile f(e.filePath());
            if (!f.open(QIODevice::ReadOnly)) {
                std::fprintf(stderr, "No se puede leer %s\n", qPrintable(e.filePath()));
                return 1;
            }
            QByteArray bytes = f.readAll();
            if (const auto m = ceros.match(e.fileName()); m.hasMatch())
                bytes.append(QByteArray(m.captured(1).toLongLong(), '\0'));
            std::printf("%s (%lld bytes)\n", qPrintable(e.fileName()), static_cast<long long>(bytes.size()));
            std::fflush(stdout);
            LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t *>(bytes.constData()), size_t(bytes.size()));
            ++hechas;
        }
    }
    // A harness without inputs tests nothing: its folder was lost.
    if (hechas == 0) {
        std::fprintf(stderr, "Ninguna entrada que pasar\n");
        return 1;
    }
    std::printf("%d entradas\n", hechas);
    return 0;
}
