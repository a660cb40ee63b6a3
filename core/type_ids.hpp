// Every entity type of the game, by number. The three types the game refers to only by number keep
// those numbers: 34 the reveal zone, 35 the pause prompt, 42 the lane sink.
#pragma once

namespace tf {

enum TypeId : int {
  kRevealZone = 34,
  kPausePrompt = 35,
  kLaneSink = 42,

  // Gameplay
  kStart3d = 100,
  kCamara,
  kNota,
  kNotaTutorial,
  kNota2,
  kNota3,
  kCilindro,
  kCilindro2,
  kCilindro3,
  kTablero,
  kMouse,
  kPausa,
  kCola,      // a sustain's tail once its disc has gone
  kSujecion,  // the lane keys and pad buttons held down, for sustains

  // Stage and HUD
  kLuz = 130,
  kLuz2,
  kMastil,
  kLimite,
  kLine2,
  kTrasto,
  kBase,
  kBar,
  kBar2,
  kBarAcierto,
  kBotonPause,
  kTiempo,
  kPuntos,
  kFondoColores,
  kFondoImagen,
  kParticulas,
  kPuntaje,       // the score, the combo and the multiplier during play
  kCalificacion,  // each lane's last judgement, under its button
  // The pause mask doubles as the pause prompt that the halt shows.
  kMascara = kPausePrompt,

  // Screens and navigation
  kAtras = 160,
  kFlechaDerecha,
  kFlechaIzquierda,
  kBtnPlay,
  kIndicador,
  kRecargar,
  kMenu,
  kCerrar,
  kTitleArt,
  kFondoMenu,     // song-select page 1 background and heading
  kFondoMenu2,    // song-select page 2 background and heading
  kFondoResumen,  // results background
  kMarcador,      // results: song title and hit count as text
  kFoco,          // the menus' focus for keys and pads
  kPuntuacion,    // results: stars, score, accuracy, max combo and the grades' counts
  kFranjaError,   // results: one tick per hit, early to the left, late to the right

  // Song select
  kMiniatura = 180,  // Miniatura, Miniatura2 .. Miniatura12 follow in order
  kMiniatura12 = kMiniatura + 11,

  // Advertising
  kControlIni = 200,
  kCargarInter,
  kCrearInter,
  kAgregarBanner,
  kEsperarInter,  // results: shows the interstitial once the bar has grown

  // Imported songs: their song-select pages after Menu2
  kMiniaturaImportada = 220,
  kFondoImportadas,
  kFlechaImportadasIzq,
  kFlechaImportadasDer,
  kBotonDificultad,
  kCampoBusqueda,      // the search field
  kBotonOrden,         // the order of the list
  kTecladoImportadas,  // the on-screen keyboard of the search

  // Sound and picture in step
  kLeccion = 230,  // results: what the play teaches, under the buttons
  kBtnCalibrar,    // title screen: the way to the calibration screen
  kCalibrador,     // the calibration screen's click, taps and result

  // Settings
  kBtnAjustes = 240,  // title screen: the way to the settings screen
  kPanelAjustes,      // the settings screen's controls
  kBotonPausa,        // the play screen's pause control

  // Replays
  kRepeticion = 250,   // results: watch the play just ended again
  kGuardarRepeticion,  // results: its file, handed out or shown where it is

  kTypeIdLimit = 256,
};

}  // namespace tf
