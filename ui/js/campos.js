// Campos de formulário gerados da descrição que o sistema manda (nome, rotulo, tipo,
// obrigatorio, opcoes, referencia, largura, padrao, somente_leitura). Um campo sabe se mostrar,
// receber o valor gravado e devolver o valor a mandar à ponte:
//   const c = criarCampo(descricao, fontes);
//   c.definir(registro[descricao.nome]);  ...  dados[descricao.nome] = c.ler();
// ler() lança ErroCampo com a frase para o usuário quando a página já sabe que o valor não serve
// (data fora de DD/MM/AAAA); o resto da validação é do sistema.
import { api } from './api.js';
import { elemento } from './dom.js';
import { dataBR, dataISO, documento, numero, numeroParaPonto } from './formato.js';

export class ErroCampo extends Error {}

const DIAS_PADRAO = ['Domingo', 'Segunda', 'Terca', 'Quarta', 'Quinta', 'Sexta', 'Sabado'];
const DIAS_ROTULO = { Terca: 'Terça', Sabado: 'Sábado' };

// Listas que vários campos de uma tela usam, pedidas uma vez por tela.
export function novasFontes() {
  const referencias = new Map();
  let catalogo = null;
  let rotulos = null;
  return {
    referencia(chave) {
      if (!referencias.has(chave)) {
        referencias.set(chave, api.opcoes_referencia(chave).then(
          (r) => (r && r.ok && Array.isArray(r.itens) ? r.itens : []), () => []));
      }
      return referencias.get(chave);
    },
    catalogo() {
      if (!catalogo) {
        catalogo = api.permissoes_disponiveis().then(
          (r) => (r && r.ok ? r.catalogo || {} : {}), () => ({}));
      }
      return catalogo;
    },
    // Nomes das chaves de permissão, como o sistema os escreve para a tela.
    rotulosPermissao() {
      if (!rotulos) {
        rotulos = api.rotulos_permissao().then((r) => (r && r.ok ? r.rotulos || {} : {}), () => ({}));
      }
      return rotulos;
    },
    diasSemana: DIAS_PADRAO,
  };
}

const vazio = (v) => v === null || v === undefined || (typeof v === 'string' && v.trim() === '');

function rotuloDo(campo) {
  return elemento('span', { classe: 'campo-rotulo' }, campo.rotulo,
    campo.obrigatorio ? elemento('abbr', { classe: 'obrigatorio', title: 'Obrigatório', texto: ' *' }) : null);
}

function caixaDeMarcar(nome, rotulo, marcado) {
  const input = elemento('input', { type: 'checkbox', value: nome });
  input.checked = !!marcado;
  return { input, el: elemento('label', { classe: 'marca' }, input, elemento('span', { texto: rotulo })) };
}

// Lista separada por vírgulas -> conjunto de textos aparados.
const itensDe = (v) => new Set(String(v ?? '').split(',').map((s) => s.trim()).filter(Boolean));

function casasDe(tipo) {
  if (tipo === 'moeda') return [2, 2];
  if (tipo === 'percentual') return [0, 4];
  return [0, 6];
}

export function criarCampo(campo, fontes) {
  const tipo = campo.tipo || 'texto';
  const largura = Math.min(Number(campo.largura) || 1, 2);
  const somenteLeitura = !!campo.somente_leitura;
  const wrapper = elemento('div', {
    classe: `campo-form largura-${largura} tipo-${tipo}`,
    'data-campo': campo.nome,
  });
  let definir;
  let ler;
  let focar = () => {};

  if (tipo === 'booleano') {
    const input = elemento('input', { type: 'checkbox', name: campo.nome, disabled: somenteLeitura });
    wrapper.append(elemento('label', { classe: 'interruptor' }, input, elemento('span', { classe: 'interruptor-trilho' }),
      elemento('span', { classe: 'interruptor-texto', texto: campo.rotulo })));
    definir = (v) => { input.checked = v === true || v === 1 || v === '1' || v === 'true'; };
    ler = () => input.checked;
    focar = () => input.focus();
  } else if (tipo === 'permissoes' || tipo === 'dias_semana' || tipo === 'terminais') {
    // Conjuntos marcados: o valor é a lista de chaves separadas por vírgula.
    const grade = elemento('div', { classe: 'conjunto', 'data-nome': campo.nome });
    wrapper.append(rotuloDo(campo), grade);
    let marcados = new Set();
    let caixas = [];
    const montar = (grupos) => {
      grade.replaceChildren();
      caixas = [];
      if (!grupos.some((g) => g.itens.length)) {
        grade.append(elemento('p', { classe: 'conjunto-vazio', texto: 'Nenhuma opção cadastrada ainda.' }));
        return;
      }
      for (const g of grupos) {
        const lista = elemento('div', { classe: 'conjunto-itens' });
        for (const [chave, rotulo] of g.itens) {
          const c = caixaDeMarcar(chave, rotulo, marcados.has(chave));
          c.input.disabled = somenteLeitura;
          c.input.name = campo.nome;
          caixas.push(c.input);
          lista.append(c.el);
        }
        const todos = g.titulo && !somenteLeitura ? elemento('button', {
          type: 'button', classe: 'link-botao', texto: 'marcar todos',
          aoClick: () => {
            const inputs = [...lista.querySelectorAll('input')];
            const marcar = inputs.some((i) => !i.checked);
            for (const i of inputs) i.checked = marcar;
          },
        }) : null;
        grade.append(elemento('fieldset', { classe: 'conjunto-grupo' },
          g.titulo ? elemento('legend', {}, g.titulo, todos) : null, lista));
      }
    };
    const pronto = (async () => {
      if (tipo === 'permissoes') {
        const [catalogo, rotulos] = await Promise.all([fontes.catalogo(), fontes.rotulosPermissao()]);
        montar((catalogo[campo.referencia] || []).map((g) => ({
          titulo: g.grupo, itens: g.chaves.map((k) => [k, rotulos[k] || k]),
        })));
      } else if (tipo === 'dias_semana') {
        montar([{ titulo: '', itens: fontes.diasSemana.map((d) => [d, DIAS_ROTULO[d] || d]) }]);
      } else {
        const itens = await fontes.referencia(campo.referencia || 'terminais');
        montar([{ titulo: '', itens: itens.map((i) => [String(i.id), i.rotulo]) }]);
      }
    })();
    definir = (v) => {
      marcados = itensDe(v);
      pronto.then(() => { for (const c of caixas) c.checked = marcados.has(c.value); });
    };
    ler = () => caixas.filter((c) => c.checked).map((c) => c.value).join(',');
    wrapper.pronto = pronto;
  } else if (tipo === 'select' || tipo === 'referencia') {
    const select = elemento('select', { name: campo.nome, disabled: somenteLeitura, id: 'campo-' + campo.nome });
    wrapper.append(elemento('label', { for: 'campo-' + campo.nome }, rotuloDo(campo)), select);
    let atual = null;
    // As escolhas de uma referência chegam depois: até lá o valor fica guardado e é o que se lê,
    // sem virar "(registro N)" antes da hora nem se perder numa gravação rápida.
    let carregado = tipo === 'select';
    const vazioOpcao = () => elemento('option', { value: '', texto: tipo === 'referencia' ? '— Nenhum —' : '— Selecione —' });
    const aplicar = () => {
      const valor = atual === null || atual === undefined ? '' : String(atual);
      // Valor gravado que já não está nas escolhas (registro inativo): fica, para não se perder.
      if (carregado && valor && ![...select.options].some((o) => o.value === valor)) {
        select.append(elemento('option', { value: valor, texto: tipo === 'referencia' ? `(registro ${valor})` : valor }));
      }
      select.value = valor;
    };
    let pronto;
    if (tipo === 'select') {
      select.append(vazioOpcao());
      for (const o of campo.opcoes || []) select.append(elemento('option', { value: String(o.valor), texto: o.rotulo }));
      pronto = Promise.resolve();
    } else {
      select.append(vazioOpcao());
      pronto = fontes.referencia(campo.referencia).then((itens) => {
        for (const i of itens) select.append(elemento('option', { value: String(i.id), texto: i.rotulo }));
        carregado = true;
        aplicar();
      });
    }
    wrapper.pronto = pronto;
    definir = (v) => { atual = v; aplicar(); };
    ler = () => {
      if (!carregado) return atual ?? null;
      if (select.value === '') return tipo === 'referencia' ? null : '';
      return tipo === 'referencia' ? Number(select.value) : select.value;
    };
    focar = () => select.focus();
  } else if (tipo === 'textarea') {
    const area = elemento('textarea', { name: campo.nome, rows: 3, readonly: somenteLeitura, id: 'campo-' + campo.nome });
    wrapper.append(elemento('label', { for: 'campo-' + campo.nome }, rotuloDo(campo)), area);
    definir = (v) => { area.value = vazio(v) ? '' : String(v); };
    ler = () => area.value;
    focar = () => area.focus();
  } else {
    const numerico = ['inteiro', 'decimal', 'moeda', 'percentual'].includes(tipo);
    const input = elemento('input', {
      name: campo.nome,
      id: 'campo-' + campo.nome,
      type: tipo === 'senha' ? 'password' : 'text',
      readonly: somenteLeitura,
      inputmode: numerico ? (tipo === 'inteiro' ? 'numeric' : 'decimal') : null,
      placeholder: somenteLeitura ? null : (tipo === 'data' ? 'dd/mm/aaaa' : (tipo === 'senha' ? '••••••' : null)),
      autocomplete: tipo === 'senha' ? 'new-password' : 'off',
      spellcheck: 'false',
      maxlength: tipo === 'cnpj' ? 18 : (tipo === 'data' ? 10 : null),
    });
    let controle = input;
    if (tipo === 'moeda' || tipo === 'percentual') {
      controle = elemento('div', { classe: 'campo-com-unidade' },
        tipo === 'moeda' ? elemento('span', { classe: 'unidade', texto: 'R$' }) : null,
        input,
        tipo === 'percentual' ? elemento('span', { classe: 'unidade', texto: '%' }) : null);
    }
    if (numerico) input.classList.add('numero');
    wrapper.append(elemento('label', { for: 'campo-' + campo.nome }, rotuloDo(campo)), controle);
    const [min, max] = casasDe(tipo);
    definir = (v) => {
      if (vazio(v)) input.value = '';
      else if (tipo === 'data') input.value = dataBR(v);
      else if (tipo === 'moeda' || tipo === 'decimal' || tipo === 'percentual') {
        input.value = typeof v === 'number' ? numero(v, min, max) : String(v);
      } else if (tipo === 'cnpj') input.value = documento(v);
      else input.value = campo.formatar ? campo.formatar(v) : String(v);
    };
    ler = () => {
      if (tipo !== 'data') return input.value;
      const iso = dataISO(input.value);
      if (iso === null) throw new ErroCampo(`${campo.rotulo}: data inválida (use DD/MM/AAAA).`);
      return iso;
    };
    // Ao sair do campo o número aparece como o sistema vai lê-lo: "1234,5" vira "1.234,50" e
    // "1.234" (ponto sem vírgula é separador decimal) vira "1,23" no dinheiro, à vista de quem digitou.
    if (tipo === 'moeda' || tipo === 'decimal' || tipo === 'percentual') {
      input.addEventListener('blur', () => {
        const normal = numeroParaPonto(input.value);
        if (/^-?\d+(\.\d+)?$/.test(normal)) input.value = numero(Number(normal), min, max);
      });
    }
    focar = () => input.focus();
  }

  wrapper.pronto = wrapper.pronto || Promise.resolve();
  return {
    campo,
    el: wrapper,
    pronto: wrapper.pronto,
    definir,
    ler,
    focar,
    somenteLeitura,
  };
}

// Sequência de seções na ordem em que aparecem nos campos.
export function agruparPor(lista, chave) {
  const grupos = new Map();
  for (const item of lista) {
    const k = chave(item);
    if (!grupos.has(k)) grupos.set(k, []);
    grupos.get(k).push(item);
  }
  return [...grupos.entries()];
}
