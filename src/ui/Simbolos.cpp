/*
 * Draws named symbols as text in an icon font: a name is looked up in a table that gives a
 * ligature, and the font turns that word into one glyph. All drawing ends in Simbolos::pintar(),
 * whether it comes from a painter, from a pixmap made by imagen() or from an icon, whose engine
 * calls it again for each size requested. The table and the font family are worked out once, on
 * first use, and shared from then on. An unknown name or a missing font leaves the target
 * untouched instead of failing.
 */
#include "ui/Simbolos.h"

#include <QFontDatabase>
#include <QGuiApplication>
#include <QHash>
#include <QIconEngine>
#include <QMutex>
#include <QPainter>
#include <QSet>

#include <cmath>

namespace {

// The file is tried first; the family name below serves when loading the file gives no family.
const char *const rutaFuente = "/usr/share/fonts/truetype/material-design-icons-iconfont/MaterialIcons-Regular.ttf";
const char *const familiaSistema = "Material Icons";

// Symbol name → Material Icons ligature. Several names share a glyph where the
// icon font has no outline or filled variant of its own.
const QHash<QString, QString> &tabla()
{
    // Built on the first call and kept; C++ makes that first call safe even from several threads.
    // Should a name be listed twice, the later row wins, because insert() replaces the value.
    static const QHash<QString, QString> t = [] {
        static const struct { const char *nombre; const char *ligadura; } pares[] = {
            {"airplane", "airplanemode_active"},
            {"ant.circle", "bug_report"},
            {"antenna.radiowaves.left.and.right", "cell_tower"},
            {"app.badge", "apps"},
            {"app.dashed", "check_box_outline_blank"},
            {"apps.iphone", "apps"},
            {"arrow.clockwise.circle", "restart_alt"},
            {"arrow.counterclockwise.circle", "restore"},
            {"arrow.down.circle", "arrow_circle_down"},
            {"arrow.down.circle.fill", "arrow_circle_down"},
            {"arrow.down.right", "south_east"},
            {"arrow.down.right.and.arrow.up.left", "close_fullscreen"},
            {"arrow.right.circle", "arrow_circle_right"},
            {"arrow.triangle.2.circlepath", "sync"},
            {"arrow.triangle.2.circlepath.circle.fill", "change_circle"},
            {"arrow.up.circle", "arrow_circle_up"},
            {"arrow.uturn.backward.circle", "settings_backup_restore"},
            {"battery.100.bolt", "battery_charging_full"},
            {"battery.50", "battery_4_bar"},
            {"bell", "notifications_none"},
            {"bell.badge", "notifications_active"},
            {"bolt.batteryblock", "battery_full"},
            {"bolt.fill", "bolt"},
            {"bolt.horizontal.circle", "offline_bolt"},
            {"bubble.left.and.bubble.right", "forum"},
            {"bubble.left.and.bubble.right.fill", "forum"},
            {"cable.connector", "cable"},
            {"cable.connector.horizontal", "cable"},
            {"calendar", "calendar_month"},
            {"camera", "photo_camera"},
            {"camera.fill", "photo_camera"},
            {"chart.bar", "bar_chart"},
            {"chart.bar.xaxis", "insert_chart"},
            {"chart.pie", "pie_chart"},
            {"checklist", "checklist"},
            {"checkmark", "check"},
            {"checkmark.circle", "check_circle_outline"},
            {"checkmark.circle.fill", "check_circle"},
            {"checkmark.seal.fill", "verified"},
            {"checkmark.shield", "verified_user"},
            {"checkmark.shield.fill", "verified_user"},
            {"chevron.down", "expand_more"},
            {"chevron.left", "chevron_left"},
            {"chevron.right", "chevron_right"},
            {"chevron.up", "expand_less"},
            {"circle", "radio_button_unchecked"},
            {"clock", "schedule"},
            {"doc", "insert_drive_file"},
            {"doc.on.doc", "content_copy"},
            {"doc.richtext", "article"},
            {"doc.text", "description"},
            {"doc.text.fill", "description"},
            {"dot.radiowaves.right", "bluetooth"},
            {"envelope", "mail_outline"},
            {"eurosign.circle", "euro"},
            {"exclamationmark.bubble", "feedback"},
            {"exclamationmark.circle", "error_outline"},
            {"exclamationmark.circle.fill", "error"},
            {"exclamationmark.triangle", "warning_amber"},
            {"exclamationmark.triangle.fill", "warning"},
            {"externaldrive.badge.plus", "add_to_drive"},
            {"externaldrive.badge.timemachine", "settings_backup_restore"},
            {"eye", "visibility"},
            {"eye.slash", "visibility_off"},
            {"eye.trianglebadge.exclamationmark", "report_gmailerrorred"},
            {"faceid", "face"},
            {"figure.2.and.child.holdinghands", "family_restroom"},
            {"figure.walk.motion", "directions_walk"},
            {"film", "movie"},
            {"folder", "folder"},
            {"folder.badge.gearshape", "folder_open"},
            {"gearshape", "settings"},
            {"globe", "language"},
            {"hand.raised", "pan_tool"},
            {"hand.raised.fill", "pan_tool"},
            {"heart.fill", "favorite"},
            {"heart.text.square", "monitor_heart"},
            {"hourglass", "hourglass_empty"},
            {"house.fill", "home"},
            {"icloud.slash", "cloud_off"},
            {"info.circle", "info_outline"},
            {"internaldrive", "storage"},
            {"internaldrive.fill", "storage"},
            {"iphone.gen3", "phone_iphone"},
            {"iphone.gen3.badge.play", "mobile_screen_share"},
            {"iphone.gen3.circle.fill", "phone_iphone"},
            {"key", "key"},
            {"key.fill", "key"},
            {"list.bullet.rectangle", "list_alt"},
            {"livephoto", "motion_photos_on"},
            {"location.fill", "near_me"},
            {"location.fill.viewfinder", "my_location"},
            {"location.magnifyingglass", "travel_explore"},
            {"location.slash", "location_off"},
            {"lock", "lock_outline"},
            {"lock.doc", "lock"},
            {"lock.fill", "lock"},
            {"lock.iphone", "phonelink_lock"},
            {"lock.open", "lock_open"},
            {"lock.shield", "security"},
            {"magnifyingglass", "search"},
            {"map", "map"},
            {"map.fill", "map"},
            {"message.fill", "sms"},
            {"mic.circle", "mic_none"},
            {"mic.fill", "mic"},
            {"moon.zzz", "bedtime"},
            {"music.note", "music_note"},
            {"note.text", "sticky_note_2"},
            {"paperplane.fill", "send"},
            {"pause.fill", "pause"},
            {"pencil", "edit"},
            {"person.2", "people_outline"},
            {"person.2.circle", "supervised_user_circle"},
            {"person.2.crop.square.stack", "recent_actors"},
            {"person.2.fill", "people"},
            {"person.3.fill", "groups"},
            {"person.crop.circle", "account_circle"},
            {"person.crop.circle.badge.exclamationmark", "no_accounts"},
            {"person.crop.circle.fill", "account_circle"},
            {"person.crop.square", "account_box"},
            {"person.fill", "person"},
            {"phone", "call"},
            {"phone.circle.fill", "call"},
            {"phone.fill", "call"},
            {"photo", "photo"},
            {"photo.artframe", "wallpaper"},
            {"photo.badge.arrow.down.fill", "photo_library"},
            {"photo.badge.plus", "add_photo_alternate"},
            {"photo.fill", "photo"},
            {"photo.on.rectangle", "photo_library"},
            {"photo.on.rectangle.angled", "photo_library"},
            {"photo.stack", "collections"},
            {"play.circle", "play_circle_outline"},
            {"play.fill", "play_arrow"},
            {"play.rectangle.fill", "smart_display"},
            {"plus", "add"},
            {"power", "power_settings_new"},
            {"questionmark.circle", "help_outline"},
            {"record.circle", "radio_button_checked"},
            {"recordingtape", "voicemail"},
            {"rectangle.inset.filled", "picture_in_picture"},
            {"safari.fill", "explore"},
            {"scalemass", "scale"},
            {"simcard", "sim_card"},
            {"simcard.fill", "sim_card"},
            {"slider.horizontal.3", "tune"},
            {"slider.horizontal.below.rectangle", "tune"},
            {"sparkle.magnifyingglass", "image_search"},
            {"sparkles", "auto_awesome"},
            {"square.and.arrow.down", "download"},
            {"square.grid.2x2", "grid_view"},
            {"square.stack.3d.down.right", "burst_mode"},
            {"stop.circle.fill", "stop_circle"},
            {"tag", "sell"},
            {"tag.fill", "sell"},
            {"text.magnifyingglass", "manage_search"},
            {"thermometer.medium", "thermostat"},
            {"trash", "delete_outline"},
            {"trash.slash", "delete_sweep"},
            {"tray", "inbox"},
            {"tray.and.arrow.down", "move_to_inbox"},
            {"video", "videocam"},
            {"video.fill", "videocam"},
            {"wave.3.right", "nfc"},
            {"waveform", "graphic_eq"},
            {"waveform.path.ecg", "monitor_heart"},
            {"wifi", "wifi"},
            {"wifi.slash", "wifi_off"},
            {"wrench.and.screwdriver", "build"},
            {"xmark.circle", "highlight_off"},
            {"xmark.circle.fill", "cancel"},
        };
        QHash<QString, QString> h;
        for (const auto &p : pares)
            h.insert(QString::fromLatin1(p.nombre), QString::fromLatin1(p.ligadura));
        return h;
    }();
    return t;
}

// Warns once per name for the life of the process, since a symbol on screen may be repainted many
// times and would flood the log. The lock guards the shared set, so drawing from several threads
// is allowed here.
void avisarDesconocido(const QString &nombre)
{
    static QMutex cerrojo;
    static QSet<QString> avisados;
    QMutexLocker bloqueo(&cerrojo);
    if (!avisados.contains(nombre)) {
        avisados.insert(nombre);
        qWarning("Símbolo sin dibujo: %s", qPrintable(nombre));
    }
}

// Draws the symbol at every size the icon is asked for, so that it stays sharp
// on any screen.
class MotorSimbolo : public QIconEngine
{
public:
    MotorSimbolo(QString nombre, QColor color) : nombre(std::move(nombre)), color(std::move(color)) {}

    void paint(QPainter *pintor, const QRect &caja, QIcon::Mode modo, QIcon::State) override
    {
        // A disabled icon keeps its colour and loses opacity: an opaque colour goes from alpha 1.0
        // to 0.35, and one already at 0.5 to 0.175. The other modes, and the on and off states,
        // look the same as the normal one.
        QColor c = color;
        if (modo == QIcon::Disabled)
            c = QColor::fromRgbF(c.redF(), c.greenF(), c.blueF(), c.alphaF() * 0.35f);
        Simbolos::pintar(*pintor, caja, nombre, c);
    }

    QPixmap pixmap(const QSize &tamano, QIcon::Mode modo, QIcon::State estado) override
    {
        // With a scale of 1, device and logical pixels are the same, so both ways of asking for a
        // pixmap share one drawing path.
        return scaledPixmap(tamano, modo, estado, 1.0);
    }

    // `tamano` comes in device pixels already; `escala` says how many of them
    // make one logical pixel.
    QPixmap scaledPixmap(const QSize &tamano, QIcon::Mode modo, QIcon::State estado, qreal escala) override
    {
        // The size is divided by the scale below, so zero or a negative value is replaced first.
        if (escala <= 0)
            escala = 1;
        QPixmap p(tamano);
        p.setDevicePixelRatio(escala);
        // A new pixmap has undefined contents; without this, whatever the glyph does not cover
        // could show as noise.
        p.fill(Qt::transparent);
        QPainter pintor(&p);
        // The painter works in logical pixels once the pixmap has its ratio, so the box must be
        // scaled down: 64 by 64 device pixels at scale 2 give a box of 32 by 32. Passing `tamano`
        // as it is would draw the symbol twice as large and cut it off. The result is rounded to
        // whole units, 33 at scale 2 becoming 17.
        paint(&pintor, QRect(QPoint(), (QSizeF(tamano) / escala).toSize()), modo, estado);
        return p;
    }

    // The caller owns the copy; QIcon asks for one when it needs to detach from an icon that
    // shares this engine.
    QIconEngine *clone() const override { return new MotorSimbolo(nombre, color); }
    // Names the kind of engine and is the same for every symbol, so it cannot tell two icons
    // apart.
    QString key() const override { return QStringLiteral("simbolo"); }

private:
    QString nombre;
    QColor color;
};

} // namespace

QString Simbolos::ligadura(const QString &nombre)
{
    // An unknown name gives an empty string, which pintar() takes as the sign that there is
    // nothing to draw.
    return tabla().value(nombre);
}

bool Simbolos::conocido(const QString &nombre)
{
    return tabla().contains(nombre);
}

QStringList Simbolos::nombres()
{
    QStringList n = tabla().keys();
    // QHash returns its keys in no fixed order; sorting makes the list the same on each run.
    n.sort();
    return n;
}

QString Simbolos::familia()
{
    // The outcome is kept even when it is empty, so a font installed while the program runs is not
    // noticed until the next start. The first call has to come after the QGuiApplication exists,
    // as the font database depends on it.
    static const QString f = [] {
        // A font that cannot be loaded gives -1, for which the list of families is empty, so
        // failure needs no test of its own and falls through to the installed fonts.
        const int id = QFontDatabase::addApplicationFont(QString::fromLatin1(rutaFuente));
        const QStringList familias = QFontDatabase::applicationFontFamilies(id);
        if (!familias.isEmpty())
            return familias.first();
        // Installed elsewhere, fontconfig may still know it.
        const QString sistema = QString::fromLatin1(familiaSistema);
        return QFontDatabase::families().contains(sistema) ? sistema : QString();
    }();
    return f;
}

QFont Simbolos::fuente(qreal lado)
{
    QFont f(familia());
    // Pixel sizes are whole and must be above zero: a side of 15.5 becomes 16, and 0.3 would round
    // to 0 and is raised to 1. Code that places the glyph must therefore use the font's own size,
    // not the side requested.
    f.setPixelSize(std::max(1, int(std::lround(lado))));
    // A ligature the font lacks must not turn into letters of another font.
    f.setStyleStrategy(QFont::NoFontMerging);
    f.setHintingPreference(QFont::PreferNoHinting);
    return f;
}

void Simbolos::pintar(QPainter &pintor, const QRectF &caja, const QString &nombre, const QColor &color)
{
    const QString l = ligadura(nombre);
    // Comes before the font check, so that a name absent from the table is reported even on a
    // computer without the icon font.
    if (l.isEmpty()) {
        avisarDesconocido(nombre);
        return;
    }
    // Without this, the default text font would be used and the ligature would appear as a written
    // word, such as "search", in place of the symbol.
    if (familia().isEmpty())
        return;
    // The shorter side decides, so the symbol fits and keeps its proportions in a box that is not
    // square.
    const qreal lado = std::min(caja.width(), caja.height());
    const QFont f = fuente(lado);
    // The glyphs are drawn on the em square, which sits between the baseline
    // and the ascent of this font; centre that square in the box.
    const QFontMetricsF medidas(f, pintor.device());
    // drawText() takes the left end of the baseline, not a top corner, hence the ascent added to
    // the top of the square. In a box 40 wide and 20 high at the origin, the em is 20 and the
    // centre (20, 10), so the square starts at (10, 0) and the baseline lies at y = ascent. The
    // metrics are taken for the painter's own device, so that they match what is drawn there.
    const qreal em = f.pixelSize();
    const QPointF base(caja.center().x() - em / 2, caja.center().y() - em / 2 + medidas.ascent());
    // The painter belongs to the caller, who gets back its font, pen and hints. The early returns
    // above come before this line, so each save has its restore.
    pintor.save();
    pintor.setRenderHint(QPainter::TextAntialiasing);
    pintor.setFont(f);
    pintor.setPen(color);
    pintor.drawText(base, l);
    pintor.restore();
}

QPixmap Simbolos::imagen(const QString &nombre, const QColor &color, qreal lado, qreal escala)
{
    // Zero or less asks for the application's own ratio, or 1 when there is no application object
    // yet.
    if (escala <= 0)
        escala = qGuiApp ? qGuiApp->devicePixelRatio() : 1.0;
    // Rounded up so that the last partial pixel is not cut off: a side of 15 at scale 1.5 needs
    // 22.5 pixels and gets 23. At least one pixel is kept, because a pixmap of size zero is null
    // and cannot be painted on.
    const int pixeles = std::max(1, int(std::ceil(lado * escala)));
    QPixmap p(pixeles, pixeles);
    p.setDevicePixelRatio(escala);
    p.fill(Qt::transparent);
    QPainter pintor(&p);
    // The box is in logical units, as the pixmap already carries its ratio; multiplying by
    // `escala` here would scale the symbol twice.
    pintar(pintor, QRectF(0, 0, lado, lado), nombre, color);
    return p;
}

QIcon Simbolos::icono(const QString &nombre, const QColor &color)
{
    // The QIcon takes ownership of the engine and deletes it. The name is not checked here: an
    // unknown one still gives an icon that is not null, which draws blank and causes the warning
    // when it is first painted. Code that needs to know beforehand can ask conocido().
    return QIcon(new MotorSimbolo(nombre, color));
}
