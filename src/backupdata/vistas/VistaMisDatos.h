#pragma once

#include "backupdata/CopiarDatos.h"
#include "backupdata/ParteDeDatos.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class Cerradura;
class Modelo;
class PresentadorHojas;
class QLabel;
class QPushButton;
class QStackedWidget;
class QTimer;
class QVBoxLayout;

// The "Mis datos" sheet: what the extraction left in the device's data
// folder, one row per part as the engine's inventory reports it. A part opens
// in the viewer that fits it, can be copied anywhere, and marked parts are
// deleted from the computer after a question and the owner's password. With
// nothing extracted it offers the extraction, and while the list is empty it
// looks again every 2.5 s.
class VistaMisDatos : public QWidget
{
    Q_OBJECT
public:
    VistaMisDatos(Modelo &m, Cerradura &cerradura, std::function<void()> cerrar, QWidget *padre = nullptr);
    ~VistaMisDatos() override;

    static constexpr int kMsRelectura = 2500;

    // Which viewer a part opens in, with what and under which title.
    enum class Visor { conversaciones, medios, escritorio, tabla, texto };
    struct Apertura
    {
        Visor visor;
        QString ruta;
        QString titulo;
        bool operator==(const Apertura &otra) const = default;
    };
    static Apertura aperturaDe(const ParteDeDatos &parte);

    const QList<ParteDeDatos> &partes() const { return lista; }
    qint64 total() const { return bytesTotal; }
    const QSet<QString> &marcadas() const { return marcas; }
    bool mirando() const { return leyendo; }
    const std::optional<QString> &mensaje() const { return texto; }
    const std::optional<QString> &fallo() const { return motivoFallo; }
    qint64 pesoMarcado() const;
    // A part is being copied to where the person chose; one at a time.
    bool copiando() const { return copia != nullptr; }

    void mirar();
    void abrir(const ParteDeDatos &parte);
    void guardarCopia(const ParteDeDatos &parte);
    void marcar(const QString &ruta, bool marcada);
    // "Marcar todas" / "Ninguna".
    void alternarTodas();
    // The destructive button: shows the question.
    void pedirBorrar();
    // The question's "Borrar del ordenador".
    void borrarMarcadas();
    void sacarAhora();
    void ponerMensaje(std::optional<QString> t);

    // The viewers of chats, texts and tables, each a sheet over this one.
    void abrirConversaciones(const QString &carpeta, const QString &titulo);
    void abrirTexto(const QString &fichero, const QString &titulo);
    void abrirTabla(const QString &fichero, const QString &titulo);
    // The media browser, as a sheet over this one.
    void abrirMedios(const QString &carpeta, const QString &titulo);

Q_SIGNALS:
    void cambiado();

private:
    QWidget *cabecera();
    QWidget *cuerpo();
    QWidget *pie();
    QWidget *fila(const ParteDeDatos &parte);
    void rehacerFilas();
    void alCambiar();
    void alLeer(quint64 lectura, const InventarioDatos &inventario);

    Modelo &m;
    Cerradura &cerradura;
    std::function<void()> alCerrar;

    QList<ParteDeDatos> lista;
    qint64 bytesTotal = 0;
    QSet<QString> marcas;
    bool leyendo = true;
    bool confirmando = false;
    std::optional<QString> texto;
    std::optional<QString> motivoFallo;
    std::optional<std::pair<QString, QString>> verMedios;   // folder and title
    quint64 ultimaLectura = 0;
    std::shared_ptr<CopiarDatos::Avance> copia;

    QTimer *reloj;
    QTimer *relojCopia;
    PresentadorHojas *presentador;
    QLabel *resumen = nullptr;
    QStackedWidget *zonas = nullptr;
    QVBoxLayout *columnaFilas = nullptr;
    QLabel *detalleTarea = nullptr;
    QLabel *lineaFallo = nullptr;
    QWidget *pieMarcas = nullptr;
    QPushButton *botonMarcar = nullptr;
    QLabel *textoMarcas = nullptr;
    QLabel *lineaCopia = nullptr;
    QPushButton *botonBorrar = nullptr;
};
