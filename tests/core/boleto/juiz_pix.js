// Juiz independente dos payloads Pix: o pacote npm @brazilian-utils/brazilian-utils gera
// payloads estáticos e dinâmicos variados e diz o que cada um contém (getPixPayloadInfo), para
// o teste conferir a leitura do BR Code contra ele.
//
// Uso: node juiz_pix.js <pasta node_modules> <quantidade>
// Saída: uma linha JSON por payload: {payload, key, url, merchantName, merchantCity, amount
// (texto com 2 casas ou ausente), txid (ausente quando o payload traz "***"), valido}.
'use strict';
const path = require('path');

const [pasta, quantidade] = process.argv.slice(2);
const bu = require(path.join(pasta, '@brazilian-utils', 'brazilian-utils'));

// Sequência pseudo-aleatória fixa: a mesma entrada a cada execução.
let semente = 20261220;
function sortear(n) {
  semente = (semente * 1103515245 + 12345) % 2147483648;
  return Math.floor(semente / 65536) % n;  // os bits baixos do gerador congruente se repetem
}
function texto(alfabeto, min, max) {
  let s = '';
  for (let i = 0, n = min + sortear(max - min + 1); i < n; i++) s += alfabeto[sortear(alfabeto.length)];
  return s;
}
const LETRAS = 'ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789';
const NOMES = ['Fulano de Tal', 'Padaria Pão Quente', 'José & Filhos Ltda', 'Açaí da Esquina', 'X'];
const CIDADES = ['BRASILIA', 'São Paulo', 'Goiânia', 'Rio de Janeiro', 'Y'];

for (let i = 0; i < Number(quantidade); i++) {
  const parametros = {
    merchantName: NOMES[sortear(NOMES.length)] + (sortear(2) ? ' ' + texto(LETRAS, 1, 8) : ''),
    merchantCity: CIDADES[sortear(CIDADES.length)],
  };
  if (sortear(2)) {
    parametros.url = 'pix.example.com/qr/v2/cobv/' + texto('0123456789abcdef', 8, 40);
  } else {
    parametros.key = sortear(2) ? texto('abcdefghij', 3, 12) + '@example.com'
                                : '123e4567-e12b-12d1-a456-' + texto('0123456789abcdef', 12, 12);
    if (sortear(3)) parametros.amount = sortear(10000000) / 100;
    if (sortear(2)) parametros.txid = texto(LETRAS, 1, 25);
  }
  const payload = bu.generatePixPayload(parametros);
  const info = bu.getPixPayloadInfo(payload);
  process.stdout.write(JSON.stringify({
    payload,
    key: info.key,
    url: info.url,
    merchantName: info.merchantName,
    merchantCity: info.merchantCity,
    amount: info.amount === undefined ? undefined : info.amount.toFixed(2),
    txid: info.txid,
    valido: bu.isValidPixPayload(payload),
  }) + '\n');
}
