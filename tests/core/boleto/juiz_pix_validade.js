// Juiz independente da validade de payloads Pix: para cada linha da entrada (um payload), escreve
// "true" ou "false" conforme isValidPixPayload do pacote npm @brazilian-utils/brazilian-utils.
//
// Uso: node juiz_pix_validade.js <pasta node_modules> < payloads.txt
'use strict';
const path = require('path');
const fs = require('fs');

const bu = require(path.join(process.argv[2], '@brazilian-utils', 'brazilian-utils'));
const linhas = fs.readFileSync(0, 'utf8').split('\n').filter((l) => l.length > 0);
for (const l of linhas) process.stdout.write(String(bu.isValidPixPayload(l)) + '\n');
