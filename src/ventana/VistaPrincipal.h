#pragma once

#include "ui/Seccion.h"
#include "ventana/Fabricas.h"

#include <QPointer>
#include <QString>
#include <QWidget>

#include <optional>

class Actualizacion;
class BarraLateral;
class Cabecera;
class Cerradura;
class Diario;
class Modelo;
class PanelTarea;
class PresentadorHojas;
class QScrollArea;
class QStackedWidget;
class QVBoxLayout;
class VistaBloqueo;
class VistaFaltanHerramientas;
class VistaSinIPhone;

// The main window's content, kept behind the window's lock: while the lock is
// closed only the lock screen shows, and it asks for the password as soon as
// it comes into view. Once open: the sidebar of sections beside the detail
// column, which shows the missing-tools page, the search page or the header
// above the selected section's page, with the task panel at its foot. It
// presents the sheets that hang on the model's flags and on its own, and the
// one alert through which pages report a one-line result.
class VistaPrincipal : public QWidget
{
    Q_OBJECT
public:
    // What the detail column shows, by the first rule that holds.
    enum class Contenido {
        faltanHerramientas,   // some outside tool is missing: every section
        sinIPhone,            // no iPhone selected and the section needs one
        pagina,               // the header above the section's page
    };

    // The application passes the shared model and its registered views.
    VistaPrincipal(Modelo &modelo, Fabricas fabricas, QWidget *padre = nullptr);
    ~VistaPrincipal() override;

    Modelo &modelo() const { return m; }
    // The window's lock: the one that pages and sheets taking a lock receive.
    Cerradura &cerradura() const { return *candado; }
    // The activity log the notices bell shows.
    Diario &diario() const { return actividad; }

    // --- Published view state ----------------------------------------------
    Seccion seccion() const { return estado.seccion; }
    bool verApps() const { return estado.verApps; }
    // The pending one-line notice; while it holds a text, an empty one too,
    // the alert shows it. Closing the alert puts it back to none.
    const std::optional<QString> &aviso() const { return estado.aviso; }

    // The notices popover of the header is open.
    bool avisosAbiertos() const { return estado.avisosAbiertos; }

    void ponerSeccion(Seccion seccion);
    void ponerVerApps(bool ver);
    void ponerAviso(std::optional<QString> aviso);
    void ponerAvisosAbiertos(bool abiertos);

    static Contenido contenidoPara(bool todoListo, bool hayIPhone, Seccion seccion);
    Contenido contenido() const { return mostrado; }
    // The page shown for the selected section, or none.
    QWidget *pagina() const { return paginaActual; }

    // Above every section's page, in the same scrolling area; none while
    // the lock is closed.
    Cabecera *cabecera() const;
    // At the foot of the detail column under every content, while the task
    // runs or has a result to show and has not been dismissed; none otherwise
    // and while the lock is closed.
    PanelTarea *panelTarea() const;

    VistaBloqueo &bloqueo() const { return *pantallaBloqueo; }
    PresentadorHojas &hojas() const { return *presentador; }
    // Built on the first call if the window has not been on screen yet.
    BarraLateral &barra();

    // The watcher of the installed copy, owned for the window's whole life.
    Actualizacion &actualizacion() const { return *copiaInstalada; }

    static constexpr int anchoMinimo = 940;
    static constexpr int altoMinimo = 700;

Q_SIGNALS:
    void cambiado();
    // A mouse button or a key was pressed somewhere in the window or its sheets.
    void usoMarcado();

protected:
    bool eventFilter(QObject *objeto, QEvent *evento) override;
    void showEvent(QShowEvent *evento) override;
    void buscarActualizacion();

private:
    struct Campos
    {
        Seccion seccion = Seccion::resumen;
        bool verApps = false;
        std::optional<QString> aviso;
        bool avisosAbiertos = false;
    };

    void construir();
    void construirNavegacion();
    QWidget *construirDetalle();
    void prepararAtajos();
    void prepararHojas();
    void alCambiarElModelo();
    void repasarContenido();
    void repasarPie();
    void construirPagina();
    void quitarPagina();
    void seguirCerradura();
    void alCerrarse();
    void pedirAlVerse();
    void montarCabecera();
    void quitarCabecera();
    void cerrarLoQueFlota();
    void volverAAbrirAvisos();
    bool esDeEstaVentana(QWidget *w) const;

    Modelo &m;
    Diario &actividad;
    Fabricas fabricas;
    Campos estado;
    Cerradura *candado = nullptr;
    Actualizacion *copiaInstalada = nullptr;
    bool buscadaActualizacion = false;
    bool esperandoPrimeraPintura = false;

    QStackedWidget *capas = nullptr;
    VistaBloqueo *pantallaBloqueo = nullptr;
    QWidget *navegacion = nullptr;
    BarraLateral *lateral = nullptr;
    QStackedWidget *pilaContenido = nullptr;
    VistaFaltanHerramientas *faltan = nullptr;
    VistaSinIPhone *sinIPhone = nullptr;
    QScrollArea *desplazable = nullptr;
    QVBoxLayout *lienzo = nullptr;
    QPointer<Cabecera> cabeceraActual;
    QPointer<QWidget> paginaActual;
    std::optional<Seccion> paginaConstruidaPara;
    QWidget *pie = nullptr;
    QVBoxLayout *soportePanel = nullptr;
    QPointer<PanelTarea> panelActual;
    PresentadorHojas *presentador = nullptr;
    Contenido mostrado = Contenido::pagina;
    quint64 ultimaMarca = 0;
};
