// CFOP e IBPT. A lista de CFOP é dado (tabela abaixo); o tipo e o escopo saem do 1º dígito e não
// são guardados na lista. A importação do IBPT troca a tabela inteira de cada UF que o arquivo
// traz, numa só transação de escrita: um trimestre nunca fica misturado com o anterior.
#include "core/services/fiscal/fiscal_tabelas_service.hpp"

#include <algorithm>
#include <cctype>
#include <map>
#include <nlohmann/json.hpp>
#include <set>

#include "core/comum/csv.hpp"
#include "core/comum/data_hora.hpp"
#include "core/comum/decimal.hpp"
#include "core/comum/texto.hpp"
#include "core/database/database.hpp"

namespace quelta::fiscal {

namespace {

// One row of the fixed list; estoque and financeiro become gera_estoque and gera_financeiro in the
// cfops table. The pointers refer to string literals, so nothing has to be freed.
struct CfopFixo {
  const char* codigo;
  const char* descricao;
  bool estoque;
  bool financeiro;
};

// The two flags are independent: 5910 moves stock without a financial entry, 1556 does the
// opposite. A row added here reaches the database at the next seeding, but editing an existing row
// does not change a database that already has that code, because semear_cfops skips it.
constexpr CfopFixo CFOPS[] = {
    {"1101", "Compra para industrialização", true, true},
    {"1102", "Compra para comercialização", true, true},
    {"1111", "Compra para industrialização de mercadoria recebida anteriormente em consignação", true, true},
    {"1201", "Devolução de venda de produção do estabelecimento", true, true},
    {"1202", "Devolução de venda de mercadoria adquirida ou recebida de terceiros", true, true},
    {"1352", "Aquisição de serviço de transporte por estabelecimento industrial", false, true},
    {"1353", "Aquisição de serviço de transporte por estabelecimento comercial", false, true},
    {"1403", "Compra para comercialização em operação com mercadoria sujeita a substituição tributária", true, true},
    {"1556", "Compra de material para uso ou consumo", false, true},
    {"1910", "Entrada de bonificação, doação ou brinde", true, false},
    {"1949", "Outra entrada de mercadoria ou prestação de serviço não especificada", true, true},
    {"2101", "Compra para industrialização", true, true},
    {"2102", "Compra para comercialização", true, true},
    {"2202", "Devolução de venda de mercadoria adquirida ou recebida de terceiros", true, true},
    {"2403", "Compra para comercialização em operação com mercadoria sujeita a substituição tributária", true, true},
    {"2556", "Compra de material para uso ou consumo", false, true},
    {"2949", "Outra entrada de mercadoria ou prestação de serviço não especificada", true, true},
    {"3101", "Compra para industrialização", true, true},
    {"3102", "Compra para comercialização", true, true},
    {"5101", "Venda de produção do estabelecimento", true, true},
    {"5102", "Venda de mercadoria adquirida ou recebida de terceiros", true, true},
    {"5103", "Venda de produção do estabelecimento efetuada fora do estabelecimento", true, true},
    {"5104", "Venda de mercadoria adquirida de terceiros efetuada fora do estabelecimento", true, true},
    {"5109", "Venda de produção do estabelecimento destinada à Zona Franca de Manaus", true, true},
    {"5201", "Devolução de compra para industrialização", true, true},
    {"5202", "Devolução de compra para comercialização", true, true},
    {"5405", "Venda de mercadoria sujeita a substituição tributária, na condição de contribuinte substituído", true, true},
    {"5551", "Venda de bem do ativo imobilizado", false, true},
    {"5556", "Devolução de compra de material de uso ou consumo", false, true},
    {"5910", "Remessa em bonificação, doação ou brinde", true, false},
    {"5911", "Remessa de amostra grátis", true, false},
    {"5929", "Lançamento efetuado em decorrência de emissão de documento fiscal por ECF", true, true},
    {"5949", "Outra saída de mercadoria ou prestação de serviço não especificada", true, true},
    {"6101", "Venda de produção do estabelecimento", true, true},
    {"6102", "Venda de mercadoria adquirida ou recebida de terceiros", true, true},
    {"6108", "Venda de mercadoria adquirida de terceiros destinada a não contribuinte", true, true},
    {"6202", "Devolução de compra para comercialização", true, true},
    {"6404", "Venda de mercadoria sujeita a substituição tributária, com ICMS retido anteriormente", true, true},
    {"6551", "Venda de bem do ativo imobilizado", false, true},
    {"6949", "Outra saída de mercadoria ou prestação de serviço não especificada", true, true},
    {"7101", "Venda de produção do estabelecimento", true, true},
    {"7102", "Venda de mercadoria adquirida ou recebida de terceiros", true, true},
};

// Cabeçalho reduzido às letras minúsculas e dígitos -> campo. Letras acentuadas ficam (não são
// ASCII), por isso "Código" não casa com "codigo": é a regra do arquivo publicado.
const std::map<std::string, std::string, std::less<>> COLUNAS_IBPT = {
    {"codigo", "ncm"},
    {"ncm", "ncm"},
    {"ex", "excecao"},
    {"excecao", "excecao"},
    {"descricao", "descricao"},
    {"nacionalfederal", "nacional_federal"},
    {"importadosfederal", "importados_federal"},
    {"estadual", "estadual"},
    {"municipal", "municipal"},
    {"uf", "uf"},
    {"versao", "versao"},
    {"vigenciainicio", "vigencia_inicio"},
    {"vigenciafim", "vigencia_fim"},
};

// Makes header spellings comparable with the keys of COLUNAS_IBPT: "Nacional Federal" and
// "nacional_federal" both become "nacionalfederal", since spaces and punctuation are dropped.
std::string reduzir_cabecalho(std::string_view h) {
  std::string r;
  for (size_t i = 0; i < h.size(); ++i) {
    // The unsigned cast is required: isalnum and tolower have undefined behaviour for negative
    // values other than EOF, which bytes above 0x7F would give where char is signed.
    const unsigned char c = static_cast<unsigned char>(h[i]);
    if (c >= 0x80) {
      r += static_cast<char>(c);  // letra acentuada: fica (em minúscula pela dobra abaixo)
    } else if (std::isalnum(c)) {
      r += static_cast<char>(std::tolower(c));
    }
  }
  return texto::minusculas(r);
}

// Percentual com vírgula ou ponto; ilegível, vazio ou grande demais para a coluna vira 0.
Decimal percentual(std::string_view v) {
  std::string t(v);
  // Decimal commas become points before parsing, so "13,45" is read as 13.45.
  std::replace(t.begin(), t.end(), ',', '.');
  auto d = Decimal::tentar_texto(t);
  if (!d) return Decimal::de_inteiro(0);
  Decimal q = d->quantizar(4);
  // The fit is tested after rounding to four places, because rounding up can add a digit before
  // the point.
  return q.cabe_em(7, 4) ? q : Decimal::de_inteiro(0);
}

std::optional<int> numero(std::string_view s) {
  const auto n = texto::inteiro_de_digitos(s, 4);
  return n ? std::optional<int>(static_cast<int>(*n)) : std::nullopt;
}

// dd/mm/aaaa, aaaa-mm-dd ou dd-mm-aaaa, à meia-noite UTC; qualquer outra forma: ausente.
std::optional<Instante> vigencia(std::string_view v) {
  // A slash anywhere makes it the separator; otherwise the text is split at hyphens.
  const char sep = v.find('/') != std::string_view::npos ? '/' : '-';
  std::vector<std::string_view> p;
  size_t ini = 0;
  // The loop goes one step past the end so that the last piece is closed too; the size test comes
  // first and keeps v[i] from being read there. "01/07/2025" gives "01", "07" and "2025", while an
  // empty text gives a single piece and is refused below.
  for (size_t i = 0; i <= v.size(); ++i)
    if (i == v.size() || v[i] == sep) {
      p.push_back(v.substr(ini, i - ini));
      ini = i + 1;
    }
  if (p.size() != 3) return std::nullopt;
  auto a = numero(p[0]), b = numero(p[1]), c = numero(p[2]);
  if (!a || !b || !c) return std::nullopt;
  int ano, mes, dia;
  // The four-character piece shows where the year is. "2025-07-01" is read year first and
  // "01-07-2025" day first, but "2025/07/01" is refused, because the year-first form is accepted
  // only with hyphens.
  if (sep == '-' && p[0].size() == 4) {
    ano = *a, mes = *b, dia = *c;
  } else if (p[2].size() == 4) {
    dia = *a, mes = *b, ano = *c;
  } else {
    return std::nullopt;
  }
  // Data refuses impossible days such as 31/02; the import then stores no date for that row
  // instead of stopping.
  try {
    return Instante::de_data(Data(ano, mes, dia));
  } catch (const ValorInvalidoError&) {
    return std::nullopt;
  }
}

// Picks the CSV separator by counting which candidate is more frequent near the start of the text.
char separador(std::string_view texto) {
  // Os primeiros 2000 caracteres (não bytes): o arquivo já está em UTF-8 aqui.
  size_t pv = 0, vg = 0, n = 0;
  for (size_t i = 0; i < texto.size() && n < 2000; ++i) {
    const unsigned char c = static_cast<unsigned char>(texto[i]);
    // Bytes of the form 10xxxxxx continue a UTF-8 character already counted, so they add nothing
    // to n.
    if ((c & 0xC0) == 0x80) continue;
    ++n;
    if (c == ';') ++pv;
    if (c == ',') ++vg;
  }
  // A tie goes to the semicolon, including a text that has neither character.
  return pv >= vg ? ';' : ',';
}

// Empty text is stored as null, so a file without a version or description leaves those columns
// null rather than blank.
Valor opcional_texto(const std::string& v) { return v.empty() ? Valor(Nulo{}) : Valor(v); }
Valor opcional_instante(const std::optional<Instante>& v) { return v ? Valor(*v) : Valor(Nulo{}); }

Json decimal_json(const Decimal& d) { return valor_json(Valor(d)); }

}  // namespace

// Looks at the first character alone and does not check that the code exists. "1102" gives Entrada
// and Estadual, "6102" Saida and Interestadual, "7101" Saida and Exterior. An empty code is
// treated as '0' and, like any unlisted digit, falls to Saida and Estadual.
std::pair<std::string, std::string> classificar_cfop(std::string_view codigo) {
  const char d = codigo.empty() ? '0' : codigo.front();
  std::string tipo = (d == '1' || d == '2' || d == '3') ? "Entrada" : "Saida";
  std::string escopo = (d == '2' || d == '6') ? "Interestadual" : (d == '3' || d == '7') ? "Exterior" : "Estadual";
  return {tipo, escopo};
}

// Can be run repeatedly: it inserts the codes that are not there yet and returns how many. The
// write transaction starts before the existing codes are read, so the set still holds when the new
// rows are saved.
int semear_cfops(database::Sessao& s) {
  s.iniciar_escrita();
  std::set<std::string> existentes;
  for (const auto& linha : s.consultar("SELECT codigo FROM cfops").linhas)
    if (const auto* t = std::get_if<std::string>(&linha[0])) existentes.insert(*t);
  int novos = 0;
  for (const CfopFixo& c : CFOPS) {
    // A code already in the table is left untouched, which preserves changes made to its
    // description or flags.
    if (existentes.count(c.codigo)) continue;
    auto [tipo, escopo] = classificar_cfop(c.codigo);
    database::Registro r = s.novo("cfops");
    r.definir("codigo", c.codigo);
    r.definir("descricao", c.descricao);
    r.definir("tipo", Valor(tipo));
    r.definir("escopo", Valor(escopo));
    r.definir("gera_estoque", Valor(c.estoque));
    r.definir("gera_financeiro", Valor(c.financeiro));
    ++novos;
  }
  // The transaction has to be closed on both paths; with nothing new it is rolled back, as there
  // is nothing to save.
  if (novos > 0) s.commit();
  else s.rollback();
  return novos;
}

// This only registers the seeding function under the name "cfops"; the rows are inserted when the
// database layer calls it. The count returned by semear_cfops is discarded.
void registrar_semeador_cfops() {
  database::registrar_semeador("cfops", [](database::Sessao& s) { semear_cfops(s); });
}

// Lists active codes ordered by code. An empty tipo or a blank filtro adds no condition, so with
// both empty the whole active list comes back.
Json buscar_cfops(database::Sessao& s, std::string_view filtro, std::string_view tipo) {
  auto q = s.consulta("cfops").onde("ativo", "=", true);
  if (!tipo.empty()) q.onde("tipo", "=", Valor(std::string(tipo)));
  const std::string f = texto::aparar(filtro);
  if (!f.empty()) q.contem({"codigo", "descricao"}, f);
  Json lista = Json::array();
  for (const database::Registro& r : q.ordenar("codigo").todos())
    lista.push_back({{"codigo", r.texto("codigo")},
                     {"descricao", r.texto("descricao")},
                     {"tipo", r.texto("tipo")},
                     {"escopo", r.texto("escopo")},
                     {"gera_estoque", r.booleano("gera_estoque")},
                     {"gera_financeiro", r.booleano("gera_financeiro")}});
  return lista;
}

// Looks up the exact code after trimming. Unlike buscar_cfops it does not filter by ativo, so a
// deactivated code is also found; an unknown one gives an absent result.
std::optional<Json> validar_cfop(database::Sessao& s, std::string_view codigo) {
  auto r = s.consulta("cfops").onde("codigo", "=", Valor(texto::aparar(codigo))).primeiro();
  if (!r) return std::nullopt;
  return Json{{"codigo", r->texto("codigo")},
              {"descricao", r->texto("descricao")},
              {"tipo", r->texto("tipo")},
              {"escopo", r->texto("escopo")}};
}

// The whole file is read and converted into memory before the write transaction opens. A file
// refused for having no header, no NCM column or no usable row therefore leaves the stored table
// as it was.
Json importar_ibpt(database::Sessao& s, std::string_view conteudo, std::string_view uf_padrao) {
  const std::string texto_csv = csv::decodificar(conteudo);
  const auto linhas = csv::ler(texto_csv, separador(texto_csv));
  if (linhas.empty()) throw ImportacaoInvalidaError("O arquivo está vazio ou não tem cabeçalho.");
  // Posição de cada campo no arquivo; a primeira coluna que casa vence.
  std::map<std::string, size_t> pos;
  for (size_t i = 0; i < linhas[0].size(); ++i) {
    auto it = COLUNAS_IBPT.find(reduzir_cabecalho(linhas[0][i]));
    // emplace does not overwrite, which is what makes the first column win: when a file has both
    // "codigo" and "ncm", the one further left supplies the NCM.
    if (it != COLUNAS_IBPT.end()) pos.emplace(it->second, i);
  }
  if (!pos.count("ncm"))
    throw ImportacaoInvalidaError(
        "Não encontrei a coluna de NCM. Baixe a tabela no site do IBPT, no formato esperado (o "
        "arquivo CSV por UF), e importe o arquivo sem alterá-lo.");

  struct Linha {
    std::string ncm, excecao, uf, descricao, versao;
    Decimal nf, imf, est, mun;
    std::optional<Instante> ini, fim;
  };
  std::vector<Linha> novas;
  std::string versao;
  // State used for rows that bring none, normalised like the one in the file: " sp " becomes "SP".
  const std::string uf_chamada = texto::cortar(texto::maiusculas(texto::aparar(uf_padrao)), 2);
  for (size_t k = 1; k < linhas.size(); ++k) {
    const auto& l = linhas[k];
    // Reads a field by its internal name, not by the header text. A column the file lacks and a
    // row too short to reach it both give an empty string, so the conversions below need no
    // special case.
    auto campo = [&](const char* nome) -> std::string {
      auto it = pos.find(nome);
      if (it == pos.end() || it->second >= l.size()) return "";
      return texto::aparar(l[it->second]);
    };
    Linha n;
    n.ncm = texto::apenas_digitos(campo("ncm"));
    // Rows whose code has no digits, such as blank or note lines, are skipped and not counted in
    // importados.
    if (n.ncm.empty()) continue;
    n.ncm = texto::cortar(n.ncm, 10);
    const std::string uf = campo("uf");
    // The state written in the row takes precedence over the one given by the caller, so one file
    // may carry several states.
    n.uf = uf.empty() ? uf_chamada : texto::cortar(texto::maiusculas(uf), 2);
    const std::string ex = campo("excecao");
    // A blank exception is stored as "0", which keeps the column filled for ordinary rows.
    n.excecao = texto::cortar(ex.empty() ? "0" : ex, 3);
    n.descricao = texto::cortar(campo("descricao"), 300);
    n.nf = percentual(campo("nacional_federal"));
    n.imf = percentual(campo("importados_federal"));
    n.est = percentual(campo("estadual"));
    n.mun = percentual(campo("municipal"));
    n.versao = texto::cortar(campo("versao"), 20);
    // The version reported in the result is the last one filled in along the file; each row still
    // keeps its own.
    if (!n.versao.empty()) versao = n.versao;
    n.ini = vigencia(campo("vigencia_inicio"));
    n.fim = vigencia(campo("vigencia_fim"));
    novas.push_back(std::move(n));
  }
  if (novas.empty()) throw ImportacaoInvalidaError("Nenhuma linha com NCM válido foi encontrada.");

  // The set gives each state once, in order, for both the deletion and the returned list.
  std::set<std::string> ufs;
  for (const Linha& n : novas) ufs.insert(n.uf);
  s.iniciar_escrita();
  int64_t substituidos = 0;
  // Only states present in the file are cleared: importing a file for SP leaves the rows of RJ
  // alone. Deletion must come before the inserts, or it would remove the new rows as well.
  for (const std::string& uf : ufs)
    substituidos += s.executar("DELETE FROM tabela_ibpt WHERE uf = ?", {Valor(uf)});
  for (const Linha& n : novas) {
    database::Registro r = s.novo("tabela_ibpt");
    r.definir("ncm", Valor(n.ncm));
    r.definir("excecao", Valor(n.excecao));
    r.definir("uf", Valor(n.uf));
    r.definir("descricao", opcional_texto(n.descricao));
    r.definir("nacional_federal", Valor(n.nf));
    r.definir("importados_federal", Valor(n.imf));
    r.definir("estadual", Valor(n.est));
    r.definir("municipal", Valor(n.mun));
    r.definir("versao", opcional_texto(n.versao));
    r.definir("vigencia_inicio", opcional_instante(n.ini));
    r.definir("vigencia_fim", opcional_instante(n.fim));
  }
  s.commit();
  s.limpar();  // as linhas inseridas não precisam ficar no mapa de identidade
  Json lista_ufs = Json::array();
  for (const std::string& uf : ufs) lista_ufs.push_back(uf);
  // importados counts rows inserted and substituidos rows deleted, so the two can differ when the
  // new table has grown or shrunk.
  return {{"importados", static_cast<int64_t>(novas.size())},
          {"substituidos", substituidos},
          {"ufs", lista_ufs},
          {"versao", versao}};
}

namespace {
// Tax load of one NCM. federal already holds the rate for the origin asked for, national or
// imported, so total() adds just one federal rate: 13.45 + 18 + 0 gives 31.45.
struct Carga {
  std::string ncm, descricao, versao;
  Decimal federal, estadual, municipal;
  Decimal total() const { return federal + estadual + municipal; }
};

// Shared lookup for aliquota_por_ncm and aplicar_ibpt_nos_produtos. The NCM is reduced to digits
// and must match exactly, so "8471.30.12" searches for "84713012". Without digits it returns
// absent and runs no query.
std::optional<Carga> carga(database::Sessao& s, std::string_view ncm, std::string_view uf, bool importado) {
  const std::string digitos = texto::apenas_digitos(ncm);
  if (digitos.empty()) return std::nullopt;
  auto q = s.consulta("tabela_ibpt").onde("ncm", "=", Valor(digitos)).onde("ativo", "=", true);
  const std::string u = texto::cortar(texto::maiusculas(texto::aparar(uf)), 2);
  // With no state given, rows of every state are candidates.
  if (!u.empty()) q.onde("uf", "=", Valor(u));
  // Several rows can match, for example one per exception; taking the lowest id makes the choice
  // repeatable.
  auto r = q.ordenar("id").limite(1).primeiro();
  if (!r) return std::nullopt;
  return Carga{r->texto("ncm"), r->texto_ou_nulo("descricao").value_or(""), r->texto_ou_nulo("versao").value_or(""),
               r->decimal(importado ? "importados_federal" : "nacional_federal"), r->decimal("estadual"),
               r->decimal("municipal")};
}
}  // namespace

// Gives the parts and the total as JSON, or an absent result when the table has no active row for
// this NCM and state.
std::optional<Json> aliquota_por_ncm(database::Sessao& s, std::string_view ncm, std::string_view uf, bool importado) {
  auto c = carga(s, ncm, uf, importado);
  if (!c) return std::nullopt;
  return Json{{"ncm", c->ncm},
              {"descricao", c->descricao},
              {"federal", decimal_json(c->federal)},
              {"estadual", decimal_json(c->estadual)},
              {"municipal", decimal_json(c->municipal)},
              {"total", decimal_json(c->total())},
              {"versao", c->versao}};
}

// Writes the total load of each active product's NCM into percentual_tributos and returns counts
// of what happened.
Json aplicar_ibpt_nos_produtos(database::Sessao& s, std::string_view uf) {
  s.iniciar_escrita();
  // The transaction is already open here, and recarregar asks for fresh values rather than those
  // the session may hold, so the comparison further down uses current data.
  auto produtos = s.consulta("produtos")
                      .onde("ativo", "=", true)
                      .colunas({"ncm", "origem", "percentual_tributos"})
                      .recarregar()
                      .todos();
  // Muitos produtos dividem o mesmo NCM: cada consulta à tabela é feita uma vez.
  std::map<std::pair<std::string, bool>, std::optional<Decimal>> cache;
  int64_t atualizados = 0, sem_ncm = 0, sem_tabela = 0;
  for (database::Registro& p : produtos) {
    const std::string ncm = texto::apenas_digitos(p.texto_ou_nulo("ncm").value_or(""));
    if (ncm.empty()) {
      ++sem_ncm;
      continue;
    }
    // A null origem counts as 0, national; any other value selects the imported rate.
    const bool importado = p.inteiro_ou_nulo("origem").value_or(0) != 0;
    auto chave = std::make_pair(ncm, importado);
    auto it = cache.find(chave);
    if (it == cache.end()) {
      auto c = carga(s, ncm, uf, importado);
      it = cache.emplace(chave, c ? std::optional<Decimal>(c->total()) : std::nullopt).first;
    }
    // Without a matching row the product keeps the percentage it had; it is not reset to zero.
    if (!it->second) {
      ++sem_tabela;
      continue;
    }
    // Só grava quando muda: reaplicar a mesma tabela não carimba o produto (nem o manda de novo
    // ao PDV pela sincronização).
    auto atual = p.decimal_ou_nulo("percentual_tributos");
    // A product whose percentage is still null is written even when the total is 0.
    if (atual && *atual == *it->second) continue;
    p.definir("percentual_tributos", Valor(*it->second));
    ++atualizados;
  }
  s.commit();
  // produtos counts every active product read. What remains after subtracting atualizados, sem_ncm
  // and sem_tabela is the number that already had the right percentage.
  return {{"produtos", static_cast<int64_t>(produtos.size())},
          {"atualizados", atualizados},
          {"sem_ncm", sem_ncm},
          {"sem_tabela", sem_tabela}};
}

Json estado_das_tabelas(database::Sessao& s) {
  Json ufs = Json::array();
  // Rows stored without a state are left out of this list but still count in ibpt_registros.
  for (const auto& l : s.consultar("SELECT DISTINCT uf FROM tabela_ibpt WHERE uf <> '' ORDER BY uf").linhas)
    if (const auto* t = std::get_if<std::string>(&l[0])) ufs.push_back(*t);
  // Takes the version from a single row that has one, with no ordering, so it does not list
  // versions when the states were imported from different tables. With no such row the result is
  // an empty string.
  auto com_versao = s.consulta("tabela_ibpt").onde_nao_nulo("versao").onde("versao", "<>", Valor(std::string())).limite(1).primeiro();
  return {{"cfops", s.consulta("cfops").contar()},
          {"ibpt_registros", s.consulta("tabela_ibpt").contar()},
          {"ibpt_ufs", ufs},
          {"ibpt_versao", com_versao ? com_versao->texto("versao") : std::string()}};
}

}  // namespace quelta::fiscal
