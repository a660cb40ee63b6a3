// Every text the game draws, as it reads in English, with its Spanish (core/texts.hpp). A row per
// text, by screen; "{}" marks where a number or a name goes, in the same order in both languages.
#include "core/texts.hpp"

namespace tf {

const TextRow kTextTable[] = {
    // The title screen
    {"Calibrate", "Calibrar"},
    {"Settings", "Ajustes"},

    // The tutorial's prompt under its halt
    {"TAP THE", "TOCA EL"},
    {"RED BUTTON", "BOTÓN ROJO"},

    // The song-select pages
    {"SONGS {}-{}", "CANCIONES {}-{}"},
    {"YOUR SONGS {}-{} OF {}", "TUS CANCIONES {}-{} DE {}"},
    {"EASY", "FÁCIL"},
    {"MEDIUM", "MEDIA"},
    {"HARD", "DIFÍCIL"},
    {"EXPERT", "EXPERTO"},
    {"CANNOT PLAY", "NO SE PUEDE TOCAR"},
    // The page of your songs: its list, search and keyboard
    {"{}-{} OF {} FOUND", "{}-{} DE {} HALLADAS"},
    {"NO SONG FOUND", "NINGUNA CANCIÓN"},
    {"TAP AGAIN TO PLAY", "TOCA OTRA VEZ PARA EMPEZAR"},
    {"WATCH BEST", "VER LA MEJOR"},
    {"SEARCH", "BUSCAR"},
    {"SORT", "ORDEN"},
    {"TITLE", "TÍTULO"},
    {"ARTIST", "ARTISTA"},
    {"LENGTH", "DURACIÓN"},
    {"DIFFICULTY", "DIFICULTAD"},
    {"CANNOT PLAY: {}", "NO SE PUEDE TOCAR: {}"},
    {"BEST {}", "RÉCORD {}"},
    {"SPACE", "ESPACIO"},
    {"OK", "OK"},

    // The settings
    {"SETTINGS", "AJUSTES"},
    {"Sound", "Sonido"},
    {"Timing", "Latencia"},
    {"Controls", "Controles"},
    {"Game", "Juego"},
    {"Back", "Volver"},
    {"Music", "Música"},
    {"Lead guitar", "Guitarra solista"},
    {"Effects", "Efectos"},
    {"Note speed", "Velocidad de las notas"},
    {"The hit windows keep their milliseconds",
     "Las ventanas de acierto no cambian en milisegundos"},
    {"Reset", "A cero"},
    {"Audio offset", "Desfase audio"},
    {"Input offset", "Desfase toque"},
    {"The music plays this much earlier than the picture",
     "La música suena este tiempo antes que la imagen"},
    {"A tap counts as made this much earlier", "Un toque cuenta como hecho este tiempo antes"},
    {"Lane {}", "Carril {}"},
    {"Pause", "Pausa"},
    {"Keys: {}", "Teclas: {}"},
    {"Pad: {}", "Mando: {}"},
    {"Lefty flip: {}", "Modo zurdo: {}"},
    {"On", "Sí"},
    {"Off", "No"},
    {"Keys play the lane at their place; pad buttons keep their lanes",
     "Las teclas tocan el carril de su sitio; los botones del mando, el suyo"},
    {"Reset controls", "Restablecer los controles"},
    {"Vibration: {}", "Vibración: {}"},
    {"Language: {}", "Idioma: {}"},
    {"System ({})", "Sistema ({})"},
    {"Offsets, note speed and lefty count from the next play",
     "Desfases, velocidad y modo zurdo cuentan desde la próxima partida"},
    {"Press a key or pad button...", "Pulsa una tecla o un botón del mando..."},
    {"Escape or a tap calls it off", "Escape o un toque lo cancelan"},
    {"That one cannot be bound", "Ese no se puede asignar"},

    // The pause
    {"Paused", "En pausa"},
    {"Tap elsewhere to go on", "Toca fuera para seguir"},
    {"Tap elsewhere or press {} to go on", "Toca fuera o pulsa {} para seguir"},
    {"Resume", "Continuar"},
    {"Restart", "Reiniciar"},
    {"Quit to the menu", "Salir al menú"},

    // The results
    {"{} % of the notes hit", "{} % de las notas acertadas"},
    {"Longest streak {}", "Racha más larga: {}"},
    // (as short as the English: the results' lines are laid out for it)
    {"On time on average, spread {} ms", "Media: a tiempo; dispersión {} ms"},
    {"{} ms late on average, spread {} ms", "Media {} ms tarde, dispersión {} ms"},
    {"{} ms early on average, spread {} ms", "Media {} ms antes, dispersión {} ms"},
    {"Over a frame off: try Calibrate", "Más de un fotograma: prueba Calibrar"},
    {"New best!", "¡Nuevo récord!"},
    {"New best! (to be saved)", "¡Nuevo récord! (por guardar)"},
    {"New best, but not saved", "Nuevo récord, pero sin guardar"},
    {"Watch", "Ver"},
    {"Save", "Guardar"},
    {"Kept in {}", "Guardada en {}"},

    // Which best the play beat, and how its write went (core/score_texts.hpp)
    {"New best hit count!", "¡Récord de aciertos!"},
    {"New best hit count! (to be saved)", "¡Récord de aciertos! (por guardar)"},
    {"New best hit count, but not saved", "Récord de aciertos, sin guardar"},
    {"New best score!", "¡Récord de puntos!"},
    {"New best score! (to be saved)", "¡Récord de puntos! (por guardar)"},
    {"New best score, but not saved", "Récord de puntos, sin guardar"},
    {"New best score and hit count!", "¡Récord de puntos y aciertos!"},
    {"New best score and hit count! (to be saved)", "¡Récord de puntos y aciertos! (por guardar)"},
    {"New best score and hit count, but not saved", "Récord de puntos y aciertos, sin guardar"},
    {"Accuracy {} %", "Precisión {} %"},
    {"Max combo {}", "Combo máx. {}"},

    // The score during play and on the results (core/score_texts.hpp)
    {"PERFECT", "PERFECTO"},
    {"GREAT", "GENIAL"},
    {"GOOD", "BIEN"},
    {"MISS", "FALLO"},
    {"EARLY", "ANTES"},
    {"LATE", "TARDE"},
    {"COMBO {}", "COMBO {}"},
    {"\u00d7{}", "\u00d7{}"},

    // A replay played back
    {"REPLAY", "REPETICIÓN"},
    {"REPLAY - another build's: not verified", "REPETICIÓN - de otra versión: sin verificar"},

    // The calibration
    {"CALIBRATE", "CALIBRAR"},
    {"Tap anywhere on each click", "Toca donde quieras en cada clic"},
    {"Listen to the first four, then tap along", "Escucha los cuatro primeros y sigue el ritmo"},
    {"Taps: {} of {}", "Toques: {} de {}"},
    {"Your taps came on time", "Tus toques llegaron a tiempo"},
    {"Your taps came {} ms late", "Tus toques llegaron {} ms tarde"},
    {"Your taps came {} ms early", "Tus toques llegaron {} ms antes"},
    {"spread {} ms over {} taps", "dispersión de {} ms en {} toques"},
    {"Too few steady taps to tell", "Muy pocos toques regulares para saberlo"},
    {"Nothing was changed", "No se ha cambiado nada"},
    {"The taps spread {} ms: too unsteady to tell",
     "Los toques se dispersan {} ms: demasiado irregulares"},
    {"The taps fell between the clicks", "Los toques cayeron entre los clics"},
    {"Nothing was changed: tap on each click", "No se ha cambiado nada: toca en cada clic"},
    {"Audio offset: {}", "Desfase del audio: {}"},
    {"Again", "Otra vez"},
    {"Done", "Hecho"},
};
const size_t kTextTableSize = sizeof kTextTable / sizeof kTextTable[0];

// Pictures that carry words with a twin of their own in Spanish.
const std::string_view kSpanishImages[] = {"btn_play_0", "btn_play_1"};
const size_t kSpanishImagesSize = sizeof kSpanishImages / sizeof kSpanishImages[0];

}  // namespace tf
