// The settings and the pause on a phone whose browser speaks Spanish: the game chooses Spanish, a
// volume changed by touch stays in the page's storage for the next visit, and a play stops at a
// tap on its pause control and goes on from the pause's Resume.
import assert from 'node:assert/strict';
import {check} from '../page.mjs';

const entity = (r, type) => r.entities.find((e) => e.type === type);

check("settings and pause by touch, in the browser's language", async (env) => {
  const c = await env.phoneContext({locale: 'es-ES'});
  const toSettings = async () => {
    const p = await env.page(c);
    await p.open(env.base + '?seed=4');
    await p.storeProgress('[tutorial]\nhecho=1\n');
    await p.tapToStart();
    await p.onScreen('room0', 10000);
    await p.tapEntity('btn_ajustes');
    await p.onScreen('Ajustes', 10000);
    return p;
  };
  const p = await toSettings();
  assert.equal(entity(await p.report(), 'PanelAjustes').fields.language, 'es');
  // The music slider's track runs from x 60 to 420: its middle is 50 %.
  await p.tapUnits(240, 252);
  await p.until('the music at 50 %', async () => entity(await p.report(), 'PanelAjustes').fields.music === 50, 5000);
  await p.shot('settings-es');
  await p.raw.close();

  // The next visit reads it from the page's storage.
  const again = await toSettings();
  assert.equal(entity(await again.report(), 'PanelAjustes').fields.music, 50);
  await again.tapUnits(240, 720);  // Volver
  await again.onScreen('room0', 10000);
  await again.chooseSong('Miniatura12', true);
  await again.onScreen('room3', 30000);
  await again.recordingsStarted(10000);
  await again.tapEntity('BotonPausa');
  await again.until('the pause', async () => entity(await again.report(), 'Pausa').fields.estado === 1, 5000);
  await again.shot('pause-es');
  await again.tapUnits(240, 380);  // Continuar: the count-in, then the play
  await again.until('the play going on', async () => entity(await again.report(), 'Pausa').fields.estado === 0, 10000);
});
