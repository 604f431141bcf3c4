// O catálogo dos relatórios, a leitura do período e as peças comuns (somas exatas, limites,
// montagem do resultado).
#include "core/services/relatorios/relatorio_service.hpp"

#include <nlohmann/json.hpp>

#include "core/comum/texto.hpp"
#include "core/database/sessao.hpp"
#include "core/services/relatorios/relatorio_detalhe.hpp"

namespace quelta::relatorio_service {

namespace {

// Resolves a report key to the function that builds it, reads the period, and supplies the helpers
// the report functions share. gerar finds the catalogue item, works out the period, then calls the
// item's function pointer with the session, entry and period. The SQL builders in detail scale
// decimals to integers and de_centavos or de_milesimos undo it, so both ends of a column must use
// the same scale. Montagem gathers columns, lines and totals in one Json, which resultado hands
// over at the end.
struct Item {
  Entrada entrada;
  detail::Gerador gerar;
};

const std::vector<Item>& itens() {
  // Built once, on the first call, and kept until the program ends, so the references that item
  // and obter return stay valid.
  static const std::vector<Item> lista = {
      {{"dre", "DRE", "DRE — Demonstrativo de Resultado"}, detail::dre},
      {{"estoque", "Estoque", "Relatório de Estoque"}, detail::estoque},
      {{"faturamento", "Faturamento", "Relatório de Faturamento"}, detail::faturamento},
      {{"vendas", "Vendas", "Relatório de Vendas"}, detail::vendas},
      {{"servicos", "Serviços", "Relatório de Serviços"}, detail::servicos},
      {{"mov_estoque", "Mov. Estoque", "Relatório de Movimentações de Estoque"}, detail::mov_estoque},
      {{"curva_abc", "Curva ABC", "Curva ABC de Produtos"}, detail::curva_abc},
      {{"doc_fiscais", "Doc. Fiscais", "Relatório de Documentos Fiscais"}, detail::doc_fiscais},
      {{"nfse_iss", "NFS-e / ISS", "Relatório de NFS-e / ISS"}, detail::nfse_iss},
  };
  return lista;
}

// The key is trimmed and lowercased before an exact comparison, so " Vendas " finds "vendas";
// catalogue keys must therefore be written in lowercase or they can't be found.
const Item& item(std::string_view chave) {
  const std::string k = texto::minusculas(texto::aparar(chave));
  for (const Item& i : itens())
    if (i.entrada.chave == k) return i;
  throw RelatorioInvalidoError("Relatório desconhecido: " + std::string(chave));
}

Data data_do_periodo(std::string_view t, const Data& padrao) {
  const std::string a = texto::aparar(t);
  if (a.empty()) return padrao;
  // Só a forma AAAA-MM-DD: "2026-1-5" ou uma data com hora não são o que a página manda.
  if (a.size() != 10 || a[4] != '-' || a[7] != '-')
    throw RelatorioInvalidoError("Período inválido (use AAAA-MM-DD).");
  // The check above covers only length and dashes; text such as "abcd-ef-gh" gets past it and is
  // refused here.
  std::optional<Data> d = Data::tentar_iso(a);
  if (!d) throw RelatorioInvalidoError("Período inválido (use AAAA-MM-DD).");
  return *d;
}

}  // namespace

const std::vector<Entrada>& relatorios() {
  static const std::vector<Entrada> lista = [] {
    std::vector<Entrada> r;
    for (const Item& i : itens()) r.push_back(i.entrada);
    return r;
  }();
  return lista;
}

const Entrada& obter(std::string_view chave) { return item(chave).entrada; }

Periodo ler_periodo(std::string_view inicio, std::string_view fim, Data hoje) {
  Periodo p{data_do_periodo(inicio, Data(hoje.ano(), hoje.mes(), 1)), data_do_periodo(fim, hoje)};
  // Equal dates pass as a one-day period. Defaults can trip this too: with hoje 2026-12-15, an
  // empty start and an end of 2026-11-30 give a start of 2026-12-01, and it throws.
  if (p.fim < p.inicio) throw RelatorioInvalidoError("A data final não pode ser anterior à inicial.");
  return p;
}

Json gerar(database::Sessao& s, std::string_view chave, std::string_view inicio, std::string_view fim,
           Data hoje) {
  const Item& i = item(chave);
  // O estoque é a posição de agora: não tem período, e as datas que vierem não são lidas.
  const Periodo p = i.entrada.chave == "estoque" ? Periodo{hoje, hoje} : ler_periodo(inicio, fim, hoje);
  return i.gerar(s, i.entrada, p);
}

namespace detail {

std::string centavos(std::string_view expr) {
  return "CAST(ROUND((" + std::string(expr) + ") * 100) AS INTEGER)";
}
std::string milesimos(std::string_view expr) {
  return "CAST(ROUND((" + std::string(expr) + ") * 1000) AS INTEGER)";
}

std::string soma_centavos(std::string_view expr) {
  return "CAST(SUM(ROUND((" + std::string(expr) + ") * 100)) AS INTEGER)";
}
std::string soma_milesimos(std::string_view expr) {
  return "CAST(SUM(ROUND((" + std::string(expr) + ") * 1000)) AS INTEGER)";
}

// Null and text both give 0, so a SUM over no rows reads as zero in the callers.
int64_t inteiro(const Valor& v) {
  if (const auto* i = std::get_if<int64_t>(&v)) return *i;
  if (const auto* d = std::get_if<Decimal>(&v)) return d->para_inteiro();
  return 0;
}
// The scale must match the SQL: 1500 is 15.00 from cents but 1.500 from thousandths.
Decimal de_centavos(const Valor& v) { return Decimal::de_coeficiente(inteiro(v), 2); }
Decimal de_milesimos(const Valor& v) { return Decimal::de_coeficiente(inteiro(v), 3); }

std::string texto(const Valor& v) {
  if (const auto* t = std::get_if<std::string>(&v)) return *t;
  if (const auto* i = std::get_if<int64_t>(&v)) return std::to_string(*i);
  if (const auto* d = std::get_if<Decimal>(&v)) return d->texto();
  return {};
}

std::string ou_traco(const Valor& v) {
  std::string t = texto::aparar(texto(v));
  return t.empty() ? "—" : t;
}

std::string iso(const Valor& v) {
  const std::string t = texto(v);
  if (t.size() <= 10) return t;
  if (std::optional<Instante> i = Instante::tentar_iso(t)) return i->iso();
  return t;
}

Json duas_casas(const Decimal& d) { return d.quantizar(2).para_double(); }

// 2026-12-01 to 2026-12-15 gives '2026-12-01' and '2026-12-16'.
Limites limites(const Periodo& p) { return {p.inicio.iso(), p.fim.mais_dias(1).iso()}; }
std::string desde(const Data& d) { return d.iso(); }

std::vector<Valor> venda_contada() { return {std::string("Venda"), std::string("Cancelada")}; }
std::vector<Valor> nota_saida_valida() {
  return {std::string("Cancelada"), std::string("Rejeitada"), std::string("Denegada")};
}
std::vector<Valor> servico_da_operacao(std::string_view operacao) {
  return {std::string(operacao), std::string("Cancelada")};
}
// The order must follow the ? marks in the SQL text: venda_contada and then the limits give
// "Venda", "Cancelada", de, ate.
std::vector<Valor> juntar(std::initializer_list<std::vector<Valor>> partes) {
  std::vector<Valor> r;
  for (const auto& p : partes) r.insert(r.end(), p.begin(), p.end());
  return r;
}

Montagem::Montagem(const Entrada& e)
    : r_({{"titulo", e.titulo}, {"colunas", Json::array()}, {"linhas", Json::array()}, {"totais", Json::array()}}) {}

Montagem& Montagem::coluna(std::string nome, std::string rotulo, std::string tipo) {
  r_["colunas"].push_back({{"nome", std::move(nome)}, {"rotulo", std::move(rotulo)}, {"tipo", std::move(tipo)}});
  return *this;
}

// The reference points into the array, and the next call may move its elements: fill one line
// before asking for another.
Json& Montagem::nova_linha() {
  Json& linhas = r_["linhas"];
  linhas.push_back(Json::object());
  return linhas.back();
}

void Montagem::total(std::string rotulo, Json valor, std::string tipo) {
  r_["totais"].push_back({{"rotulo", std::move(rotulo)}, {"valor", std::move(valor)}, {"tipo", std::move(tipo)}});
}

// Moves the Json out, so this must be the last call on the object.
Json Montagem::resultado() { return std::move(r_); }

}  // namespace detail

}  // namespace quelta::relatorio_service
