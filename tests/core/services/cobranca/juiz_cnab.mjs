// Juiz independente dos arquivos CNAB: lê os layouts YAML do pacote npm @banco-br/cnab_yaml
// (o geral do layout com o do banco por cima) e
//   ler <240|400> <banco> <arquivo>                 -> JSON, um objeto por linha: tipo e campos
//   retorno <240|400> <banco> <remessa> <cenario>   -> escreve na saída um retorno do banco para
//                                                      a remessa, uma ocorrência por título
// O cenário (JSON) é uma lista, na ordem dos títulos da remessa, de {codigo, pago, juros,
// tarifa, desconto, data, motivos, nosso_numero?, valor_titulo?, sem_u?, extra?}; "extra" insere
// linhas cruas depois.
import fs from 'node:fs';
import path from 'node:path';
import { createRequire } from 'node:module';

const require = createRequire(import.meta.url);
const raiz = path.join(process.env.NODE_MODULES, '@banco-br/cnab_yaml');
const yaml = require(path.join(process.env.NODE_MODULES, 'js-yaml'));

const PASTA_BANCO = { '240': { '104': '104/sigcb' }, '400': {} };

function carregar(layout, banco, nome, sentido) {
  const base = path.join(raiz, 'cnab' + layout);
  const pastas = ['generic', PASTA_BANCO[layout][banco] || banco];
  const campos = {};
  for (const p of pastas) {
    for (const f of [`${p}/${nome}.yml`, `${p}/${sentido}/${nome}.yml`]) {
      const arq = path.join(base, f);
      if (!fs.existsSync(arq)) continue;
      const doc = yaml.load(fs.readFileSync(arq, 'utf8')) || {};
      for (const [k, v] of Object.entries(doc)) {
        if (v && Array.isArray(v.pos)) { delete campos[k]; campos[k] = v; }
      }
    }
  }
  return campos;
}

function tipo240(l) {
  const t = l[7];
  if (t === '0') return 'header_arquivo';
  if (t === '1') return 'header_lote';
  if (t === '5') return 'trailer_lote';
  if (t === '9') return 'trailer_arquivo';
  return 'detalhe_segmento_' + l[13].toLowerCase();
}
function tipo400(l) {
  return { '0': 'header_arquivo', '1': 'detalhe', '9': 'trailer_arquivo' }[l[0]] || 'desconhecido';
}

function linhas(arquivo) {
  return fs.readFileSync(arquivo, 'latin1').split('\r\n').filter((l) => l.length > 0);
}

function ler(layout, banco, arquivo) {
  const saida = [];
  for (const l of linhas(arquivo)) {
    const tipo = layout === '240' ? tipo240(l) : tipo400(l);
    const campos = {};
    for (const [k, v] of Object.entries(carregar(layout, banco, tipo, 'remessa'))) {
      campos[k] = l.substring(v.pos[0] - 1, v.pos[1]);
    }
    saida.push({ tipo, tamanho: l.length, campos });
  }
  process.stdout.write(JSON.stringify(saida));
}

// Escreve os valores nos campos do layout sobre uma linha em branco; numéricos com zeros à
// esquerda e, com V9(2), em centavos.
function montar(campos, tamanho, valores) {
  const l = Array(tamanho).fill(' ');
  const por = (k, v) => {
    const c = campos[k];
    if (!c) throw new Error('campo sem layout: ' + k);
    const n = c.pos[1] - c.pos[0] + 1;
    const pic = String(c.picture || 'X');
    let s;
    if (pic.startsWith('9')) {
      s = pic.includes('V9') ? String(Math.round(Number(v) * 100)) : String(v).replace(/\D/g, '');
      s = s.padStart(n, '0').slice(-n);
    } else {
      s = String(v).padEnd(n, ' ').slice(0, n);
    }
    for (let i = 0; i < n; ++i) l[c.pos[0] - 1 + i] = s[i];
  };
  for (const [k, c] of Object.entries(campos)) {
    if (String(c.picture || '').startsWith('9')) por(k, c.default ?? 0);
    else if (c.default !== undefined) por(k, c.default);
  }
  for (const [k, v] of Object.entries(valores)) if (v !== undefined) por(k, v);
  return l.join('');
}

function retorno(layout, banco, remessa, cenarioArq) {
  const cenario = JSON.parse(fs.readFileSync(cenarioArq, 'utf8'));
  const rem = linhas(remessa);
  const out = [];
  if (layout === '400') {
    const lidos = rem.filter((l) => l[0] === '1');
    const h = carregar('400', banco, 'header_arquivo', 'retorno');
    out.push(montar(h, 400, { tipo_de_registro: 0, codigo_de_retorno: 2, literal_de_retorno: 'RETORNO',
      retorno_codigo_do_servico: 1, literal_de_servico: 'COBRANCA', codigo_do_banco: banco,
      nome_do_banco: 'BANCO', data_de_geracao: '150326' }));
    const d = carregar('400', banco, 'detalhe', 'retorno');
    lidos.forEach((r, i) => {
      const c = cenario[i];
      if (!c) return;
      // Nosso número e documento saem da própria remessa, nas posições em que cada banco os lê.
      const nn = c.nosso_numero ?? (banco === '237' ? r.substring(70, 81) : r.substring(62, 70));
      const v = { tipo_de_registro: 1, codigo_de_ocorrencia: c.codigo, data_de_ocorrencia: c.data ?? '150326',
        numero_do_documento: r.substring(110, 120), valor_do_titulo: c.valor_titulo ?? Number(r.substring(126, 139)) / 100,
        valor_tarifa: c.tarifa ?? 0, valor_desconto: c.desconto ?? 0, valor_principal: c.pago ?? 0,
        valor_mora_multa: c.juros ?? 0, nosso_numero: nn, numero_sequencial: out.length + 1 };
      if (banco === '341') { v.erros = (c.motivos || []).join(''); v.agencia = r.substring(17, 21); v.conta = r.substring(23, 28); }
      if (banco === '237') { v.motivo_rejeicao = (c.motivos || []).join(''); v.carteira = r.substring(21, 24);
        v.agencia = r.substring(24, 29); v.conta = r.substring(29, 36); }
      out.push(montar(d, 400, v));
      for (const e of c.extra || []) out.push(e);
    });
    out.push(montar(carregar('400', banco, 'trailer_arquivo', 'retorno'), 400,
      { tipo_de_registro: 9, numero_sequencial: out.length + 1 }));
  } else {
    const ps = rem.filter((l) => l[7] === '3' && l[13] === 'P');
    const h = carregar('240', banco, 'header_arquivo', 'retorno');
    out.push(montar(h, 240, { codigo_banco: banco, lote_servico: 0, tipo_registro: 0,
      codigo_remessa_retorno: 2, data_geracao: '15032026' }));
    out.push(rem[1].substring(0, 8) + 'T' + rem[1].substring(9));
    const t = carregar('240', banco, 'detalhe_segmento_t', 'retorno');
    const u = carregar('240', banco, 'detalhe_segmento_u', 'retorno');
    let seq = 0;
    ps.forEach((p, i) => {
      const c = cenario[i];
      if (!c) return;
      const vt = { codigo_banco: banco, lote_servico: 1, tipo_registro: 3, numero_sequencial_lote: ++seq,
        codigo_segmento: 'T', codigo_movimento: c.codigo, valor_titulo: c.valor_titulo ?? Number(p.substring(85, 100)) / 100,
        valor_tarifa: c.tarifa ?? 0, identificacao_rejeicao: (c.motivos || []).join(''),
        agencia_mantenedora: p.substring(17, 22) };
      if (banco === '104') {
        // Caixa: o YAML nomeia só os 15 dígitos (42-56); a modalidade vai em 40-41 (desvio listado
        // no teste), onde a remessa a leva logo antes do número.
        vt.nosso_numero = c.nosso_numero ?? p.substring(42, 57);
        vt.codigo_cedente = p.substring(23, 29);
        vt.numero_documento = p.substring(62, 73);
      } else {
        vt.nosso_numero = c.nosso_numero ?? p.substring(37, 57).trim();
        vt.codigo_cedente = p.substring(23, 35);
        vt.numero_documento = p.substring(62, 77);
      }
      let lt = montar(t, 240, vt);
      if (banco === '104') lt = lt.substring(0, 39) + (c.nosso_numero ? '00' : p.substring(40, 42)) + lt.substring(41);
      out.push(lt);
      if (!c.sem_u) {
        out.push(montar(u, 240, { codigo_banco: banco, lote_servico: 1, tipo_registro: 3,
          numero_sequencial_registro: ++seq, codigo_segmento: 'U', codigo_movimento: c.codigo,
          valor_acrescimos: c.juros ?? 0, valor_desconto: c.desconto ?? 0, valor_pago: c.pago ?? 0,
          data_ocorrencia: c.data ?? '15032026' }));
      }
      for (const e of c.extra || []) out.push(e);
    });
    out.push(rem[rem.length - 2]);
    out.push(rem[rem.length - 1]);
  }
  process.stdout.write(Buffer.from(out.map((l) => l + '\r\n').join(''), 'latin1'));
}

const [, , acao, layout, banco, a, b] = process.argv;
if (acao === 'ler') ler(layout, banco, a);
else if (acao === 'retorno') retorno(layout, banco, a, b);
else { console.error('uso: ler|retorno ...'); process.exit(2); }
