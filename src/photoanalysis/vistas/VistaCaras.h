#pragma once

#include "photoanalysis/AgrupadorCaras.h"

#include <QSharedPointer>
#include <QWidget>

#include <optional>

class CacheMini;
class Cerradura;
class DelegadoMiniatura;
class IndiceFotos;
class IndicadorEspera;
class Modelo;
class ModeloMiniaturas;
class PresentadorHojas;
class QLabel;
class QListView;
class QPushButton;
class QSlider;
class QStackedWidget;
class QTimer;

// "Personas": the photos of the analysed folder grouped by look-alike faces,
// as round cards with their counts; a slider sets how strict the grouping is
// and regroups when its value rests; a card opens that group's photos in a sheet.
class VistaCaras : public QWidget
{
    Q_OBJECT
public:
    VistaCaras(Modelo &m, Cerradura &cerradura, QWidget *padre = nullptr);
    ~VistaCaras() override;

    enum class Contenido { analizando, sinHuellas, grupos };

    IndiceFotos *indice() const { return idx.get(); }
    Contenido contenido() const;
    const QList<PersonaAgrupada> &grupos() const { return gruposVistos; }
    bool agrupando() const { return enCurso; }
    double umbral() const { return valorUmbral; }
    void ponerUmbral(double valor);
    const std::optional<PersonaAgrupada> &personaAbierta() const { return abierta; }
    void abrirPersona(const PersonaAgrupada &g);
    int conHuella() const;
    int conCaraSinHuella() const;
    // Starts a regrouping; only the latest one asked for publishes.
    void recalcular();
    int regrupaciones() const { return pedidas; }

    static QString textoTarjeta(qsizetype fotos);
    // The empty page's title: before any photo was looked at, and once the
    // photos looked at showed no face.
    static inline const QString textoSinAnalizar = QStringLiteral("Todavía no he analizado las caras");
    static QString textoNingunaCara(qsizetype fotos);
    static inline const QString textoExplica = QStringLiteral(
        "Analizo las fotos aquí, en tu ordenador, sin subir nada a internet. La primera vez tarda un rato; luego es al instante.");
    static inline const QString textoSiHayNuevas = QStringLiteral(
        "Si pones más fotos en la carpeta, «Analizar caras ahora» mira las nuevas.");
    // Shown while the face-print model files are missing.
    static inline const QString textoSinModelos = QStringLiteral(
        "Faltan los modelos de caras de este ordenador, así que no puedo comparar caras. "
        "Ejecuta «scripts/setup», vuelve a abrir Brezal y pulsa «Analizar caras ahora».");

Q_SIGNALS:
    void cambiado();

private:
    void empezarCon(const QString &carpeta);
    void repasar();
    void ponerAbierta(std::optional<PersonaAgrupada> g);

    Modelo &m;
    CacheMini &cache;
    QSharedPointer<IndiceFotos> idx;
    QString carpeta;
    QList<PersonaAgrupada> gruposVistos;
    bool enCurso = false;
    double valorUmbral = 18.0;
    std::optional<PersonaAgrupada> abierta;
    bool estabaIndexando = false;
    bool primeraVez = true;
    bool pidiendoVision = false;   // the recognition module is being loaded for the page
    int pedidas = 0;

    QStackedWidget *pila;
    QLabel *analizando;
    QLabel *sinModelos;
    QLabel *tituloVacio;
    QLabel *explica;
    QTimer *esperaUmbral;
    QLabel *resumen;
    QSlider *deslizador;
    QPushButton *analizarMas;
    IndicadorEspera *girando;
    QListView *tarjetas;
    ModeloMiniaturas *modelo;
    DelegadoMiniatura *delegado;
    PresentadorHojas *presentador;
};
