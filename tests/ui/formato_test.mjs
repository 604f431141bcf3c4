// Formatação de números da página (ui/js/formato.js), rodada pelo Node: dinheiro e números na
// forma brasileira (casas, sinal, grupos de milhar) e a leitura de volta do que o usuário digita
// pela regra do sistema. O módulo é carregado do próprio arquivo da página, sem cópia.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';

const fonte = readFileSync(new URL('../../ui/js/formato.js', import.meta.url), 'utf8');
const { moeda, numero, percentual, numeroParaPonto } = await import(
  'data:text/javascript;charset=utf-8,' + encodeURIComponent(fonte)
);

function tabela(nome, funcao, casos) {
  test(nome, () => {
    for (const [args, esperado] of casos) {
      assert.equal(funcao(...args), esperado, `${nome}(${args.map((a) => JSON.stringify(a)).join(', ')})`);
    }
  });
}

tabela('moeda', moeda, [
  [[0.5], 'R$ 0,50'],
  [[12.3], 'R$ 12,30'],
  [[1234.5], 'R$ 1.234,50'],
  [[1234567.89], 'R$ 1.234.567,89'],
  [[1234567890.1], 'R$ 1.234.567.890,10'],
  [[999.999], 'R$ 1.000,00'],
  [[-0.5], '-R$ 0,50'],
  [[-1234567.8], '-R$ 1.234.567,80'],
  [[-0.001], 'R$ 0,00'],
  [[0], 'R$ 0,00'],
  [['1234.5'], 'R$ 1.234,50'],
  [[100], 'R$ 100,00'],
  [[100000], 'R$ 100.000,00'],
  [[null], ''],
  [[''], ''],
]);

tabela('numero', numero, [
  [[1234567.5, 0, 2], '1.234.567,5'],
  [[1234567, 0, 2], '1.234.567'],
  [[-1000, 0, 2], '-1.000'],
  [[-1234.5678, 0, 3], '-1.234,568'],
  [[0.1 + 0.2, 0, 4], '0,3'],
  [[999.9999, 0, 2], '1.000'],
  [[-0.0001, 0, 2], '0'],
  [[2.5, 3, 3], '2,500'],
  [[123, 0, 6], '123'],
  [['abc', 0, 2], 'abc'],
  [[undefined], ''],
]);

tabela('percentual', percentual, [
  [[12.3456], '12,3456%'],
  [[-2.5], '-2,5%'],
  [[1500], '1.500%'],
  [[null], ''],
]);

tabela('numeroParaPonto', numeroParaPonto, [
  [['1.234.567,89'], '1234567.89'],
  [['-1.234,5'], '-1234.5'],
  [['12,5'], '12.5'],
  [['0,05'], '0.05'],
  [['1234.56'], '1234.56'],
  [[' 7 '], '7'],
  [[''], ''],
  [['abc'], 'abc'],
  [['R$ 10,00'], 'R$ 10,00'],
]);

// O que a página mostra volta ao mesmo valor quando o usuário o deixa como está.
test('numero e numeroParaPonto vão e voltam', () => {
  for (const v of [0.5, -0.5, 1234.5, -1234567.89, 1234567890.12, 100000, -7]) {
    const mostrado = numero(v, 2, 2);
    assert.equal(numeroParaPonto(mostrado), v.toFixed(2), `${v} -> ${mostrado}`);
  }
});
