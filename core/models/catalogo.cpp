// Montagem do catálogo: junta as tabelas de cada área, confere nomes e referências e ordena por
// dependência. A ordem é estável: entre tabelas sem dependência mútua vale a ordem de declaração.
#include "core/models/catalogo.hpp"

#include <algorithm>
#include <functional>
#include <map>
#include <set>

#include "core/comum/erros.hpp"
#include "core/models/areas.hpp"

namespace quelta::modelos {

namespace {

// A lista das áreas. Uma área nova acrescenta a sua função aqui (ordem não importa: as
// referências decidem a ordem final).
std::vector<Tabela> tabelas_declaradas() {
  std::vector<Tabela> todas;
  // The braces hold pointers to functions, called one by one in this order, which later decides
  // between tables that don't depend on each other. An area listed twice stops the assembly with a
  // repeated table name. One left out raises an error only if some table refers to it; otherwise
  // its tables are simply absent.
  for (auto&& area : {tabelas_sistema, tabelas_produtos, tabelas_usuarios_acesso,
                       tabelas_configuracoes, tabelas_cadastros_base, tabelas_pessoas,
                       tabelas_estoque, tabelas_backup, tabelas_documentos_comerciais,
                       tabelas_monitoramento, tabelas_financeiro,
                       tabelas_fiscal_notas, tabelas_mensagens,
                       tabelas_fiscal_tabelas, tabelas_cobranca}) {
    for (Tabela& t : area()) todas.push_back(std::move(t));
  }
  return todas;
}

// All checks run before the sort, so the search can follow references without testing them again.
// Throwing here prevents the catalogue from existing in a half-valid state.
std::vector<Tabela> ordenar_por_dependencia(std::vector<Tabela> tabelas) {
  // Maps each name to its index in tabelas. The indexes stay valid because the vector isn't
  // touched until the final move.
  std::map<std::string, size_t, std::less<>> posicao;
  for (size_t i = 0; i < tabelas.size(); ++i) {
    if (!posicao.emplace(tabelas[i].nome, i).second)
      throw ErroInterno("Tabela declarada duas vezes no catálogo: " + tabelas[i].nome);
    // The set also covers the base columns, so an area that declares its own "id" or "uuid" is
    // refused here.
    std::set<std::string, std::less<>> nomes;
    for (const Coluna& c : tabelas[i].colunas)
      if (!nomes.insert(c.nome).second)
        throw ErroInterno("Coluna repetida em " + tabelas[i].nome + ": " + c.nome);
  }
  // This needs a second pass: a table may point at one declared later, so every name must be
  // registered first.
  for (const Tabela& t : tabelas) {
    for (const Coluna& c : t.colunas)
      if (!c.referencia.empty() && !posicao.count(c.referencia))
        throw ErroInterno("A coluna " + t.nome + "." + c.nome + " aponta para a tabela " +
                          c.referencia + ", que não está no catálogo.");
    for (const Indice& ix : t.indices)
      for (const std::string& nome : ix.colunas)
        if (t.posicao(nome) < 0)
          throw ErroInterno("O índice " + ix.nome + " usa coluna inexistente: " + nome);
  }
  // Busca em profundidade na ordem de declaração: cada tabela sai depois das que ela aponta.
  std::vector<int> estado(tabelas.size(), 0);  // 0 nova, 1 em visita, 2 pronta
  std::vector<size_t> ordem;
  // Worked example: contratos is declared before pessoas. If pessoas is still new, visiting
  // contratos marks it 1, visits pessoas, which is appended first, and only then appends
  // contratos. With A pointing to B and B to A, the second visit to A finds state 1 and throws. A
  // self-reference is skipped because it would look like such a cycle.
  std::function<void(size_t)> visitar = [&](size_t i) {
    if (estado[i] == 2) return;
    if (estado[i] == 1) throw ErroInterno("Ciclo de referências no catálogo em " + tabelas[i].nome);
    estado[i] = 1;
    for (const Coluna& c : tabelas[i].colunas)
      if (!c.referencia.empty() && c.referencia != tabelas[i].nome)
        visitar(posicao.find(c.referencia)->second);
    estado[i] = 2;
    ordem.push_back(i);
  };
  for (size_t i = 0; i < tabelas.size(); ++i) visitar(i);
  std::vector<Tabela> saida;
  saida.reserve(tabelas.size());
  // Each index occurs once in ordem, so no table is moved twice. Moving any earlier would empty
  // names and columns that the search still reads.
  for (size_t i : ordem) saida.push_back(std::move(tabelas[i]));
  return saida;
}

}  // namespace

std::string Coluna::tipo_sql() const {
  // There is no default branch, so a compiler with switch warnings can point out a new TipoColuna
  // left without its SQL type.
  switch (tipo) {
    // Tamanho 0 é texto sem limite (os XML das notas).
    case TipoColuna::Texto: return tamanho > 0 ? "VARCHAR(" + std::to_string(tamanho) + ")" : "TEXT";
    case TipoColuna::Inteiro: return "INTEGER";
    case TipoColuna::Booleano: return "BOOLEAN";
    case TipoColuna::Decimal:
      return "NUMERIC(" + std::to_string(precisao) + ", " + std::to_string(escala) + ")";
    case TipoColuna::Data: return "DATE";
    case TipoColuna::Instante: return "DATETIME";
  }
  return "";
}

Coluna texto(std::string nome, int tamanho) {
  Coluna c; c.nome = std::move(nome); c.tipo = TipoColuna::Texto; c.tamanho = tamanho; return c;
}
Coluna inteiro(std::string nome) {
  Coluna c; c.nome = std::move(nome); c.tipo = TipoColuna::Inteiro; return c;
}
Coluna booleano(std::string nome) {
  Coluna c; c.nome = std::move(nome); c.tipo = TipoColuna::Booleano; return c;
}
// precisao counts all digits and escala those after the point: (7, 4) reaches 999.9999. SQLite
// does not enforce these limits, nor the length of a VARCHAR.
Coluna decimal(std::string nome, int precisao, int escala) {
  Coluna c; c.nome = std::move(nome); c.tipo = TipoColuna::Decimal;
  c.precisao = precisao; c.escala = escala; return c;
}
Coluna data(std::string nome) {
  Coluna c; c.nome = std::move(nome); c.tipo = TipoColuna::Data; return c;
}
Coluna instante(std::string nome) {
  Coluna c; c.nome = std::move(nome); c.tipo = TipoColuna::Instante; return c;
}

const Coluna* Tabela::coluna(std::string_view n) const {
  int p = posicao(n);
  return p < 0 ? nullptr : &colunas[static_cast<size_t>(p)];
}

// A linear, case-sensitive comparison. The result counts the base columns too, so "id" is 0 in any
// table built by entidade().
int Tabela::posicao(std::string_view n) const {
  for (size_t i = 0; i < colunas.size(); ++i)
    if (colunas[i].nome == n) return static_cast<int>(i);
  return -1;
}

int Tabela::posicao_obrigatoria(std::string_view n) const {
  int p = posicao(n);
  if (p < 0) throw ErroInterno("Coluna desconhecida: " + nome + "." + std::string(n));
  return p;
}

const std::vector<Coluna>& colunas_base() {
  static const std::vector<Coluna> base = [] {
    Coluna id = inteiro("id").obrigatoria();
    // Set directly because Coluna has no chained method for the primary key.
    id.chave_primaria = true;
    return std::vector<Coluna>{
        id,
        texto("uuid", 36).obrigatoria().padrao_uuid().unica().indexada(),
        instante("criado_em").obrigatoria().padrao_agora(),
        instante("alterado_em").obrigatoria().padrao_agora(),
        booleano("pendente_sincronizacao").obrigatoria().com_padrao(true),
        inteiro("row_version").obrigatoria().com_padrao(int64_t{1}),
        texto("dispositivo_origem", 64),
    };
  }();
  return base;
}

// The parameters are taken by value so that their contents can be moved, while the base columns
// are copied into each table.
Tabela entidade(std::string nome, std::vector<Coluna> colunas, std::vector<Indice> indices) {
  Tabela t;
  t.nome = std::move(nome);
  t.colunas = colunas_base();
  for (Coluna& c : colunas) t.colunas.push_back(std::move(c));
  t.indices = std::move(indices);
  t.entidade = true;
  return t;
}

// If the assembly throws, the static stays uninitialised and the next call tries again. The area
// functions must not call catalogo() or tabela(), since that would re-enter this initialisation.
const std::vector<Tabela>& catalogo() {
  static const std::vector<Tabela> tabelas = ordenar_por_dependencia(tabelas_declaradas());
  return tabelas;
}

// A null result means an unknown name, but the call can still throw if it is the first use and the
// catalogue is invalid. The pointer goes into the static catalogue, so callers can keep it.
const Tabela* procurar_tabela(std::string_view nome) {
  for (const Tabela& t : catalogo())
    if (t.nome == nome) return &t;
  return nullptr;
}

const Tabela& tabela(std::string_view nome) {
  const Tabela* t = procurar_tabela(nome);
  if (!t) throw ErroInterno("Tabela fora do catálogo: " + std::string(nome));
  return *t;
}

const std::vector<std::string>& tabelas_globais() {
  static const std::vector<std::string> globais{"empresas_instaladas", "usuarios"};
  return globais;
}

// Compares only with the fixed list and doesn't consult the catalogue, so an unknown name returns
// false just like a company table.
bool tabela_global(std::string_view nome) {
  const auto& g = tabelas_globais();
  return std::find(g.begin(), g.end(), nome) != g.end();
}

}  // namespace quelta::modelos
