// Montagem de CADASTROS e FILHOS a partir das listas das áreas, e a verificação de partida que
// prova que toda descrição aponta para colunas, opções e referências que existem.
#include <algorithm>
#include <set>

#include "core/models/catalogo.hpp"
#include "core/services/cadastros_areas.hpp"

namespace quelta::cadastro {

namespace {

// A lista das áreas; chamadas explícitas (bibliotecas estáticas descartam registros por
// inicialização estática que ninguém referencia).
std::vector<Cadastro> cadastros_declarados() {
  // The order of this list becomes the order of the catalogue, because entries are appended area
  // by area. The braced list only compiles while every area function has the same signature,
  // returning its `Cadastro` vector by value.
  std::vector<Cadastro> todos;
  for (auto&& area : {cadastros_usuarios, cadastros_base, cadastros_servicos, cadastros_sistema,
                       cadastros_financeiro, cadastros_apuracao, cadastros_cobranca}) {
    // The vector returned by `area()` is a temporary that lives until the loop ends, so its
    // entries can be moved out instead of copied along with their fields and hooks.
    for (Cadastro& c : area()) todos.push_back(std::move(c));
  }
  return todos;
}

// Keys the child collections by their own `chave`. The key is copied before the `Filho` is moved,
// since the pair builds its first member first. `emplace` never overwrites, so with a repeated key
// the earlier description stays.
MapaFilhos filhos_declarados() {
  MapaFilhos todos;
  // Cada área com coleções filhas acrescenta aqui a sua lista de Filho.
  std::vector<std::vector<Filho>> areas = {filhos_base()};
  for (auto& area : areas)
    for (Filho& f : area) todos.emplace(f.chave, std::move(f));
  return todos;
}

// Compares the default with the option values as text: an integer default 2 becomes "2" and
// matches an option whose `valor` is "2". A null default passes, as nothing is preselected; a
// default that is neither text nor integer fails.
bool valor_nas_opcoes(const Campo& c) {
  if (nulo(c.padrao)) return true;
  std::string p;
  if (auto* s = std::get_if<std::string>(&c.padrao)) p = *s;
  else if (auto* i = std::get_if<int64_t>(&c.padrao)) p = std::to_string(*i);
  else return false;
  for (const auto& o : c.opcoes)
    if (o.valor == p) return true;
  return false;
}

// A condição que esconde um campo fala de um select do mesmo formulário e de valores que ele
// oferece; campo obrigatório não some (a recusa falaria de um campo que não está na tela).
void verificar_condicao(const Campo& f, const std::vector<Campo>& campos, const std::string& onde,
                        std::vector<std::string>& p) {
  // Dereferenced without a test, so the caller must have checked that `oculto_quando` is set.
  const Condicao& cond = *f.oculto_quando;
  auto dono = std::find_if(campos.begin(), campos.end(), [&](const Campo& o) { return o.nome == cond.campo; });
  // A field can't depend on itself. Returning here matters because the checks below read the
  // options of `dono`, which may be the end iterator.
  if (dono == campos.end() || dono->tipo != "select" || dono->nome == f.nome) {
    p.push_back(onde + ": condição de exibição sobre o que não é select do cadastro: " + cond.campo);
    return;
  }
  for (const std::string& v : cond.valores)
    if (std::none_of(dono->opcoes.begin(), dono->opcoes.end(), [&](const Opcao& o) { return o.valor == v; }))
      p.push_back(onde + ": condição de exibição com valor fora das opções: " + v);
  if (f.obrigatorio) p.push_back(onde + ": campo obrigatório com condição de exibição");
}

}  // namespace

bool detail::referencia_conhecida(std::string_view ref, const std::vector<Cadastro>& lista) {
  if (ref == "produtos") return modelos::procurar_tabela("produtos") != nullptr;
  if (ref == "pessoas") return modelos::procurar_tabela("pessoas") != nullptr;
  // `rfind` with position 0 only tests the prefix. The 8 is the length of "pessoas:", so
  // "pessoas:cliente" leaves "cliente" and requires the column `e_cliente` in `pessoas`.
  if (ref.rfind("pessoas:", 0) == 0) {
    const modelos::Tabela* pessoas = modelos::procurar_tabela("pessoas");
    return pessoas && pessoas->coluna("e_" + std::string(ref.substr(8)));
  }
  for (const Cadastro& o : lista)
    if (o.chave == ref) return true;
  return false;
}

const std::vector<Cadastro>& cadastros() {
  // Built on the first call, and the language guarantees that concurrent first calls build it only
  // once. The returned reference stays valid afterwards, so callers can keep references to
  // entries.
  static const std::vector<Cadastro> todos = cadastros_declarados();
  return todos;
}

const MapaFilhos& filhos() {
  static const MapaFilhos todos = filhos_declarados();
  return todos;
}

// Collects problems instead of stopping at the first, so one run reports them across all entries.
// It skips ahead only when a missing table or child description leaves nothing to check against.
std::vector<std::string> verificar_catalogo(const std::vector<Cadastro>& lista,
                                            const MapaFilhos& mapa) {
  std::vector<std::string> p;
  std::set<std::string> chaves;
  for (const Cadastro& c : lista) {
    const std::string onde = "cadastro " + c.chave;
    if (!chaves.insert(c.chave).second) p.push_back(onde + ": chave repetida");
    const modelos::Tabela* t = modelos::procurar_tabela(c.modelo);
    if (!t) {
      p.push_back(onde + ": tabela inexistente " + c.modelo);
      continue;
    }
    // Catches a mismatch in both directions: a global table declared as `empresa`, or a company
    // table declared as `instalacao`.
    if (modelos::tabela_global(c.modelo) != (c.banco == Banco::instalacao))
      p.push_back(onde + ": banco declarado não é o da tabela " + c.modelo);
    // Gathers the form's field names, virtual ones included; the list columns and the label are
    // checked against it further down.
    std::set<std::string> nomes;
    for (const Campo& f : c.campos) {
      const std::string campo = onde + ", campo " + f.nome;
      if (!nomes.insert(f.nome).second) p.push_back(campo + ": nome repetido");
      if (!tipo_campo_conhecido(f.tipo)) p.push_back(campo + ": tipo desconhecido " + f.tipo);
      // A field is either stored or virtual: a stored one needs its column, and a virtual one must
      // not share a column's name.
      if (!f.virtual_ && !t->coluna(f.nome)) p.push_back(campo + ": coluna inexistente");
      if (f.virtual_ && t->coluna(f.nome)) p.push_back(campo + ": virtual com coluna de mesmo nome");
      if (f.tipo == "select" && !valor_nas_opcoes(f)) p.push_back(campo + ": padrão fora das opções");
      if (f.tipo == "referencia") {
        const std::string ref = f.referencia.value_or("");
        if (!detail::referencia_conhecida(ref, lista)) p.push_back(campo + ": referência desconhecida '" + ref + "'");
      }
      // An absent `referencia` compares unequal to both texts, so it is reported as well.
      if (f.tipo == "permissoes" && f.referencia != "vevazo" && f.referencia != "pdv")
        p.push_back(campo + ": escopo de permissões deve ser vevazo ou pdv");
      if (f.tipo == "terminais" && f.referencia != "terminais")
        p.push_back(campo + ": referência de terminais deve ser 'terminais'");
      if (f.largura < 1) p.push_back(campo + ": largura inválida");
      try {
        // The value is discarded; the call is made only because it throws when the limit isn't a
        // number.
        if (f.minimo) f.minimo->valor();
        if (f.maximo) f.maximo->valor();
      } catch (const ValorInvalidoError&) {
        p.push_back(campo + ": limite que não é número");
      }
    }
    for (const Campo& f : c.campos)
      if (f.oculto_quando) verificar_condicao(f, c.campos, onde + ", campo " + f.nome, p);
    for (const std::string& col : c.colunas)
      if (!nomes.count(col)) p.push_back(onde + ": coluna da lista sem campo: " + col);
    // Unlike the list columns, ordering needs a real column, so a virtual field doesn't qualify.
    if (!c.ordenar_por.empty() && !t->coluna(c.ordenar_por))
      p.push_back(onde + ": ordenar_por inexistente: " + c.ordenar_por);
    for (const std::string& b : c.campos_busca) {
      const modelos::Coluna* col = t->coluna(b);
      if (!col || col->tipo != modelos::TipoColuna::Texto)
        p.push_back(onde + ": campo de busca sem coluna de texto: " + b);
    }
    // The label may be a form field, even a virtual one, or a table column that the form doesn't
    // show.
    if (!nomes.count(c.campo_rotulo) && !t->coluna(c.campo_rotulo))
      p.push_back(onde + ": campo_rotulo inexistente: " + c.campo_rotulo);
    for (const std::string& nome : c.filhos) {
      auto it = mapa.find(c.chave + "." + nome);
      if (it == mapa.end()) {
        p.push_back(onde + ": coleção filha sem descrição em FILHOS: " + nome);
        continue;
      }
      const Filho& f = it->second;
      const modelos::Tabela* tf = modelos::procurar_tabela(f.modelo);
      if (!tf) {
        p.push_back(onde + ": tabela filha inexistente " + f.modelo);
        continue;
      }
      const modelos::Coluna* pai = tf->coluna(f.chave_pai);
      // The column must exist and also reference this entry's own table, since it ties each child
      // row to its parent.
      if (!pai || pai->referencia != c.modelo)
        p.push_back(onde + ": " + f.modelo + "." + f.chave_pai + " não aponta para " + c.modelo);
      for (const std::string& campo : f.campos)
        if (!tf->coluna(campo)) p.push_back(onde + ": campo filho inexistente " + f.modelo + "." + campo);
      if (!f.campo_posicao.empty() && !tf->coluna(f.campo_posicao))
        p.push_back(onde + ": campo de posição inexistente " + f.campo_posicao);
      if (!f.campo_exigido.empty() && !tf->coluna(f.campo_exigido))
        p.push_back(onde + ": campo exigido inexistente " + f.campo_exigido);
      // A grade da página só mostra campos que a gravação lê.
      for (const Campo& g : f.grade)
        if (std::find(f.campos.begin(), f.campos.end(), g.nome) == f.campos.end())
          p.push_back(onde + ": campo da grade fora dos campos do filho: " + g.nome);
    }
  }
  // The reverse check: each description must be claimed by an entry. "contratos.itens" splits at
  // the first dot into "contratos" and "itens", and some entry with that key must list that name
  // in `filhos`. A key without a dot counts as unused.
  for (const auto& [chave, f] : mapa) {
    auto ponto = chave.find('.');
    bool usado = false;
    if (ponto != std::string::npos)
      for (const Cadastro& c : lista)
        if (c.chave == chave.substr(0, ponto))
          for (const std::string& n : c.filhos) usado = usado || n == chave.substr(ponto + 1);
    if (!usado) p.push_back("FILHOS " + chave + ": nenhum cadastro usa esta coleção");
    // Can't happen in the map built by `filhos_declarados`, which takes the key from `chave`; it
    // guards maps assembled elsewhere and passed in.
    if (f.chave != chave) p.push_back("FILHOS " + chave + ": chave difere da descrição");
  }
  return p;
}

}  // namespace quelta::cadastro
