// Números, dinheiro e datas na forma brasileira, sem depender da localidade do web-view:
//   moeda(1234.56)          -> "R$ 1.234,56"
//   numero(0.5, 0, 4)       -> "0,5"
//   dataBR('2026-03-07')    -> "07/03/2026"
//   dataISO('07/03/2026')   -> "2026-03-07" (null quando não é data)
// O que o usuário digita nos campos numéricos vai à ponte como texto: o sistema lê "1.234,56"
// pela mesma regra da página (com vírgula, os pontos saem e a vírgula é o separador decimal).

function agrupar(inteiro) {
  return inteiro.replace(/\B(?=(\d{3})+(?!\d))/g, '.');
}

// Número com no mínimo `min` e no máximo `max` casas, vírgula decimal e ponto de milhar.
export function numero(valor, min = 0, max = 6) {
  if (valor === null || valor === undefined || valor === '') return '';
  const n = typeof valor === 'number' ? valor : Number(valor);
  if (!Number.isFinite(n)) return String(valor);
  let texto = Math.abs(n).toFixed(max);
  let [inteiro, fracao = ''] = texto.split('.');
  while (fracao.length > min && fracao.endsWith('0')) fracao = fracao.slice(0, -1);
  const sinal = n < 0 && Number(texto) !== 0 ? '-' : '';
  return sinal + agrupar(inteiro) + (fracao ? ',' + fracao : '');
}

export function moeda(valor) {
  if (valor === null || valor === undefined || valor === '') return '';
  const n = Number(valor);
  if (!Number.isFinite(n)) return String(valor);
  const texto = numero(Math.abs(n), 2, 2);
  return (n < 0 && texto !== '0,00' ? '-' : '') + 'R$ ' + texto;
}

export function percentual(valor) {
  const texto = numero(valor, 0, 4);
  return texto ? texto + '%' : '';
}

// "AAAA-MM-DD" ou instante ISO -> "DD/MM/AAAA" (a parte da data como gravada).
export function dataBR(valor) {
  if (!valor) return '';
  const m = /^(\d{4})-(\d{2})-(\d{2})/.exec(String(valor));
  return m ? `${m[3]}/${m[2]}/${m[1]}` : String(valor);
}

// "DD/MM/AAAA" (ou "DD/MM/AA", ou já ISO) -> "AAAA-MM-DD"; vazio -> ""; inválida -> null.
export function dataISO(texto) {
  const t = String(texto || '').trim();
  if (!t) return '';
  let dia, mes, ano;
  let m = /^(\d{1,2})\/(\d{1,2})\/(\d{2}|\d{4})$/.exec(t);
  if (m) {
    [dia, mes, ano] = [Number(m[1]), Number(m[2]), Number(m[3])];
    if (m[3].length === 2) ano += 2000;
  } else if ((m = /^(\d{4})-(\d{2})-(\d{2})$/.exec(t))) {
    [ano, mes, dia] = [Number(m[1]), Number(m[2]), Number(m[3])];
  } else {
    return null;
  }
  const d = new Date(Date.UTC(ano, mes - 1, dia));
  if (d.getUTCFullYear() !== ano || d.getUTCMonth() !== mes - 1 || d.getUTCDate() !== dia) return null;
  return `${String(ano).padStart(4, '0')}-${String(mes).padStart(2, '0')}-${String(dia).padStart(2, '0')}`;
}

// Instante ISO -> "DD/MM/AAAA HH:MM" no horário deste computador (instantes são gravados em UTC).
export function dataHoraBR(valor) {
  if (!valor) return '';
  const texto = String(valor);
  const d = new Date(/[zZ]|[+-]\d{2}:?\d{2}$/.test(texto) ? texto : texto + 'Z');
  if (Number.isNaN(d.getTime())) return dataBR(texto);
  const dois = (n) => String(n).padStart(2, '0');
  return `${dois(d.getDate())}/${dois(d.getMonth() + 1)}/${d.getFullYear()} ${dois(d.getHours())}:${dois(d.getMinutes())}`;
}

// CPF ou CNPJ guardado só com dígitos, mostrado com a pontuação de costume.
export function documento(digitos) {
  const d = String(digitos || '');
  if (/^\d{11}$/.test(d)) return d.replace(/(\d{3})(\d{3})(\d{3})(\d{2})/, '$1.$2.$3-$4');
  if (/^\d{14}$/.test(d)) return d.replace(/(\d{2})(\d{3})(\d{3})(\d{4})(\d{2})/, '$1.$2.$3/$4-$5');
  return d;
}

// Texto brasileiro -> texto com ponto decimal ("1.234,56" -> "1234.56"), pela regra do sistema;
// o que não é número volta como veio, para a recusa do sistema dizer o campo.
export function numeroParaPonto(texto) {
  const t = String(texto ?? '').trim();
  if (!t) return '';
  const normal = t.includes(',') ? t.replace(/\./g, '').replace(',', '.') : t;
  return /^-?\d+(\.\d+)?$/.test(normal) ? normal : t;
}
