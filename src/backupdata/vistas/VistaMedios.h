#pragma once

#include "backupdata/CopiarDatos.h"
#include "backupdata/MedioArchivo.h"
#include "backupdata/ModeloMedios.h"

#include <QString>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class CacheMini;
class DelegadoMedio;
class Preferencia;
class PresentadorHojas;
class QComboBox;
class QLabel;
class QListView;
class QPushButton;
class QSlider;
class QStackedWidget;
class QTimer;

// The media browser, for a sheet: every image, video and audio file under
// one folder as a grid of square tiles, filtered by kind, resizable, marked
// and copied into a folder the person picks; a tile opens the large viewer.
// The folder is walked and the pictures decoded off the GUI thread; the
// thumbnails live in a cache bounded in bytes that goes with the sheet.
class VistaMedios : public QWidget
{
    Q_OBJECT
public:
    VistaMedios(const QString &carpeta, const QString &titulo, std::function<void()> alCerrar, QWidget *padre = nullptr);
    ~VistaMedios() override;

    static constexpr int kLadoMinimo = 80;
    static constexpr int kLadoMaximo = 260;
    static constexpr int kLadoPorDefecto = 130;
    static constexpr qint64 kBytesCache = 96ll * 1024 * 1024;
    static QString claveLado() { return QStringLiteral("ladoMedios"); }

    ModeloMedios &modelo() { return *filas; }
    bool cargando() const { return explorando; }
    // Marked files are being copied out.
    bool copiando() const { return copiados != nullptr; }
    const std::optional<MedioArchivo> &mirando() const { return viendo; }
    const std::optional<QString> &mensaje() const { return texto; }
    int lado() const;
    const CacheMini &cache() const { return *minis; }
    QListView *rejilla() const { return vista; }

    void ponerFiltro(ModeloMedios::Filtro f);
    void ponerLado(int lado);
    void mirar(const std::optional<MedioArchivo> &medio);
    void ponerMensaje(std::optional<QString> t);
    void guardarMarcados();

    // The texts of the heading and the footer.
    QString textoCuenta() const;
    QString textoMarcas() const;

Q_SIGNALS:
    void cambiado();
    // The scan is over and the grid holds its files.
    void cargado();

private:
    void cargar();
    void alCambiar();

    QString carpeta;
    std::function<void()> cerrar;
    ModeloMedios *filas;
    CacheMini *minis;
    Preferencia *ladoGuardado;
    PresentadorHojas *presentador;
    DelegadoMedio *delegado = nullptr;
    bool explorando = true;
    std::shared_ptr<CopiarDatos::Avance> copiados;
    QTimer *relojCopia = nullptr;
    QLabel *rotuloVacio = nullptr;
    std::optional<MedioArchivo> viendo;
    std::optional<QString> texto;

    QLabel *cuenta = nullptr;
    QComboBox *tipo = nullptr;
    QSlider *tamano = nullptr;
    QStackedWidget *zonas = nullptr;
    QListView *vista = nullptr;
    QLabel *marcas = nullptr;
    QPushButton *guardar = nullptr;
};
