// Produtos. A ordem das verificações da gravação é a que o usuário vê: conversão campo a campo,
// obrigatórios, GTIN repetido, código interno repetido, preço. Tudo que decide por leitura
// (duplicidades) roda dentro da transação de escrita que grava.
#include "core/services/produtos/produto_service.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <map>
#include <set>

#include <nlohmann/json.hpp>

#include "core/comum/texto.hpp"
#include "core/database/sessao.hpp"
#include "core/models/catalogo.hpp"
#include "core/services/cadastros/cadastro_service.hpp"

namespace quelta::produto_service {

namespace {

[[noreturn]] void recusar(const std::string& m) { throw ProdutoInvalidoError(m); }

const char* const NAO_ENCONTRADO = "Produto não encontrado.";

Valor txt(const char* s) { return Valor(std::string(s)); }

std::vector<Opcao> simples(std::initializer_list<const char*> nomes) {
  std::vector<Opcao> o;
  for (const char* n : nomes) o.push_back({n, n});
  return o;
}

const std::vector<Opcao> UNIDADES =
    simples({"UN", "KG", "LT", "CX", "PC", "MT", "M2", "M3", "DZ", "PCT"});
const std::vector<Opcao> ORIGENS = {
    {"0", "0 — Nacional"},
    {"1", "1 — Estrangeira: importação direta"},
    {"2", "2 — Estrangeira: adquirida no mercado interno"},
    {"3", "3 — Nacional: conteúdo de importação 40%–70%"},
    {"4", "4 — Nacional: processos produtivos básicos"},
    {"5", "5 — Nacional: conteúdo de importação até 40%"},
    {"6", "6 — Estrangeira: importação direta sem similar"},
    {"7", "7 — Estrangeira: mercado interno sem similar"},
    {"8", "8 — Nacional: conteúdo de importação acima de 70%"}};
const std::vector<Opcao> MODALIDADES = {{"0", "0 — Margem de valor agregado"},
                                        {"1", "1 — Pauta"},
                                        {"2", "2 — Preço tabelado máximo"},
                                        {"3", "3 — Valor da operação"}};
const std::vector<Opcao> MODALIDADES_ST = {
    {"0", "0 — Preço tabelado"}, {"1", "1 — Lista negativa"},  {"2", "2 — Lista positiva"},
    {"3", "3 — Lista neutra"},   {"4", "4 — Margem de valor agregado"}, {"5", "5 — Pauta"},
    {"6", "6 — Valor da operação"}};

const char* const PRECOS = "Preços e estoque";
const char* const FISCAL = "Classificação fiscal";
const char* const ICMS = "ICMS";
const char* const ST = "ICMS-ST";
const char* const IPI = "IPI / PIS / COFINS";
const char* const REFORMA = "Reforma tributária";
const char* const CONVERSAO = "Conversão de unidade";

Campo texto_em(const char* nome, const char* rotulo, const char* secao) {
  return {.nome = nome, .rotulo = rotulo, .secao = secao};
}
Campo percentual(const char* nome, const char* rotulo, const char* secao) {
  return {.nome = nome, .rotulo = rotulo, .tipo = "percentual", .secao = secao};
}
Campo decimal_em(const char* nome, const char* rotulo, const char* secao) {
  return {.nome = nome, .rotulo = rotulo, .tipo = "decimal", .secao = secao};
}

// Id mandado pela página: ausente, null, false, 0 ou vazio é produto novo.
int64_t id_dos_dados(const Json& dados) {
  auto it = dados.find("id");
  if (it == dados.end() || it->is_null()) return 0;
  if (it->is_boolean()) {
    if (!it->get<bool>()) return 0;
    recusar(NAO_ENCONTRADO);
  }
  if (it->is_number_integer() || it->is_number_unsigned()) return it->get<int64_t>();
  if (it->is_number_float()) {
    const double d = it->get<double>();
    if (d == static_cast<double>(static_cast<int64_t>(d))) return static_cast<int64_t>(d);
    recusar(NAO_ENCONTRADO);
  }
  if (it->is_string()) {
    const std::string t = texto::aparar(it->get<std::string>());
    if (t.empty()) return 0;
    if (t.size() > 18 || t.find_first_not_of("0123456789") != std::string::npos) recusar(NAO_ENCONTRADO);
    return std::stoll(t);
  }
  recusar(NAO_ENCONTRADO);
}

bool so_digitos(std::string_view s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Zeros à esquerda fora, sem passar por inteiro de máquina (um código de 30 dígitos não estoura);
// "000" é o código 0.
std::string sem_zeros_a_esquerda(std::string_view digitos) {
  size_t i = digitos.find_first_not_of('0');
  return i == std::string_view::npos ? std::string("0") : std::string(digitos.substr(i));
}

// Mais de algumas centenas de ids viram uma leitura da tabela inteira das categorias (que é um
// catálogo pequeno) em vez de um IN com um parâmetro por id.
std::map<int64_t, Registro> categorias_de(Sessao& s, const std::vector<Registro>& produtos) {
  std::set<int64_t> ids;
  for (const Registro& p : produtos)
    if (auto c = p.inteiro_ou_nulo("categoria_id")) ids.insert(*c);
  std::map<int64_t, Registro> mapa;
  if (ids.empty()) return mapa;
  auto q = s.consulta("categorias");
  if (ids.size() <= 500) {
    std::vector<Valor> v(ids.begin(), ids.end());
    q.onde_em("id", v);
  }
  for (Registro& c : q.todos())
    if (ids.count(c.id())) mapa.emplace(c.id(), c);
  return mapa;
}

std::vector<ProdutoCompleto> completar(Sessao& s, std::vector<Registro> produtos) {
  auto cats = categorias_de(s, produtos);
  std::vector<ProdutoCompleto> saida;
  saida.reserve(produtos.size());
  for (Registro& p : produtos) {
    std::optional<Registro> c;
    if (auto id = p.inteiro_ou_nulo("categoria_id")) {
      auto it = cats.find(*id);
      if (it != cats.end()) c = it->second;
    }
    saida.push_back({std::move(p), std::move(c)});
  }
  return saida;
}

Valor converter_campo(const Campo& campo, const Json& bruto, const modelos::Coluna& col) {
  try {
    return para_coluna(campo, converter(campo, bruto), cadastro::detail::destino(col));
  } catch (const CadastroInvalidoError& e) {
    recusar(e.what());
  }
}

double numero(const Registro& r, const char* coluna) { return r.decimal(coluna).para_double(); }

// Tira zeros finais da escala (3.000000 -> 3), para o quociente sem arredondamento visível.
Decimal enxugar(Decimal d) {
  __int128 c = d.coeficiente();
  int e = d.escala();
  while (e > 0 && c % 10 == 0) {
    c /= 10;
    --e;
  }
  return Decimal::de_coeficiente(c, e);
}

// A busca da lista: o filtro, sem caixa e sem curingas, na descrição, no GTIN, na referência e na
// marca. O código interno fica fora: o filtro procura texto, e o código é número. Uma só
// descrição para a lista de registros e para a dos resumos.
std::pair<std::string, std::vector<Valor>> condicao_filtro(std::string_view filtro, const char* prefixo) {
  const std::string termo = texto::aparar(filtro);
  if (termo.empty()) return {};
  const std::string dobrado = texto::chave_busca(termo);
  std::string sql;
  std::vector<Valor> params;
  for (const char* col : {"descricao", "codigo_barras", "referencia", "marca"}) {
    sql += (sql.empty() ? "" : " OR ") + std::string("instr(chave_busca(") + prefixo + col + "), ?) > 0";
    params.emplace_back(dobrado);
  }
  return {sql, params};
}

// Número de uma coluna decimal lida em SQL livre: a afinidade NUMERIC guarda inteiro ou REAL.
double numero_livre(const Valor& v) {
  if (auto* i = std::get_if<int64_t>(&v)) return static_cast<double>(*i);
  if (auto* d = std::get_if<Decimal>(&v)) return d->para_double();
  if (auto* t = std::get_if<std::string>(&v))
    if (auto d = Decimal::tentar_texto(*t)) return d->para_double();
  return 0.0;
}

// O resumo de um produto, chave a chave e na ordem da resposta: a coluna lida e como escrevê-la.
// resumo_json e listar_resumos_texto (que lê as mesmas colunas num SELECT) saem desta lista.
enum class Forma { Inteiro, Texto, Numero, Booleano };
struct ChaveDoResumo {
  const char* chave;
  const char* coluna;
  Forma forma;
  bool da_categoria = false;  // coluna de categorias, não de produtos
};
constexpr ChaveDoResumo RESUMO[] = {
    {"id", "id", Forma::Inteiro},
    {"codigo_barras", "codigo_barras", Forma::Texto},
    {"codigo", "codigo", Forma::Texto},
    {"descricao", "descricao", Forma::Texto},
    {"preco", "preco", Forma::Numero},
    {"preco_custo", "preco_custo", Forma::Numero},
    {"unidade", "unidade", Forma::Texto},
    {"estoque", "estoque", Forma::Numero},
    {"estoque_minimo", "estoque_minimo", Forma::Numero},
    {"categoria", "nome", Forma::Texto, true},
    {"ativo", "ativo", Forma::Booleano},
};

// As colunas do resumo no SELECT de produtos p junto de categorias c.
std::string colunas_do_resumo() {
  std::string sql;
  for (const ChaveDoResumo& c : RESUMO) {
    if (!sql.empty()) sql += ", ";
    sql += std::string(c.da_categoria ? "c." : "p.") + c.coluna;
  }
  return sql;
}

}  // namespace

const std::vector<Campo> CAMPOS = {
    {.nome = "codigo_barras", .rotulo = "Código de barras (GTIN)", .obrigatorio = true},
    {.nome = "codigo", .rotulo = "Código interno (número)"},
    {.nome = "descricao", .rotulo = "Descrição", .obrigatorio = true, .largura = 2},
    {.nome = "descricao_completa", .rotulo = "Descrição completa", .tipo = "textarea", .largura = 2},
    {.nome = "referencia", .rotulo = "Referência"},
    {.nome = "marca", .rotulo = "Marca"},
    {.nome = "unidade", .rotulo = "Unidade", .tipo = "select", .opcoes = UNIDADES, .padrao = txt("UN")},
    {.nome = "categoria_id", .rotulo = "Categoria", .tipo = "referencia", .referencia = "categorias"},
    {.nome = "preco", .rotulo = "Preço de venda (R$)", .tipo = "moeda", .obrigatorio = true,
     .secao = PRECOS},
    {.nome = "preco_custo", .rotulo = "Preço de custo (R$)", .tipo = "moeda", .secao = PRECOS},
    {.nome = "controla_estoque", .rotulo = "Controla estoque", .tipo = "booleano", .secao = PRECOS,
     .padrao = true},
    decimal_em("estoque_minimo", "Estoque mínimo", PRECOS),
    decimal_em("estoque_maximo", "Estoque máximo", PRECOS),
    texto_em("localizacao", "Localização", PRECOS),
    decimal_em("peso_liquido", "Peso líquido (kg)", PRECOS),
    decimal_em("peso_bruto", "Peso bruto (kg)", PRECOS),
    texto_em("ncm", "NCM", FISCAL),
    texto_em("cest", "CEST", FISCAL),
    texto_em("ex_tipi", "EX TIPI", FISCAL),
    texto_em("cfop_padrao", "CFOP dentro da UF", FISCAL),
    texto_em("cfop_fora_uf", "CFOP fora da UF", FISCAL),
    texto_em("codigo_beneficio_fiscal", "Código benefício fiscal (cBenef)", FISCAL),
    texto_em("unidade_tributavel", "Unidade tributável", FISCAL),
    texto_em("codigo_barras_tributavel", "GTIN tributável", FISCAL),
    {.nome = "fator_conversao_tributavel", .rotulo = "Fator de conversão tributável",
     .tipo = "decimal", .secao = FISCAL, .padrao = txt("1")},
    {.nome = "origem", .rotulo = "Origem da mercadoria", .tipo = "select", .opcoes = ORIGENS,
     .secao = ICMS, .largura = 2, .padrao = txt("0")},
    texto_em("cst_icms", "CST ICMS", ICMS),
    texto_em("csosn", "CSOSN (Simples)", ICMS),
    {.nome = "modalidade_bc", .rotulo = "Modalidade da BC", .tipo = "select", .opcoes = MODALIDADES,
     .secao = ICMS, .largura = 2, .padrao = txt("3")},
    percentual("icms", "Alíquota ICMS (%)", ICMS),
    percentual("reducao_base_icms", "Redução da BC (%)", ICMS),
    percentual("aliquota_fcp", "FCP (%)", ICMS),
    percentual("aliquota_credito_sn", "Crédito SN — pCredSN (%)", ICMS),
    {.nome = "modalidade_bc_st", .rotulo = "Modalidade da BC ST", .tipo = "select",
     .opcoes = MODALIDADES_ST, .secao = ST, .largura = 2, .padrao = txt("4")},
    percentual("mva", "MVA / IVA (%)", ST),
    percentual("aliquota_icms_st", "Alíquota interna ST (%)", ST),
    percentual("reducao_base_icms_st", "Redução da BC ST (%)", ST),
    percentual("aliquota_fcp_st", "FCP ST (%)", ST),
    texto_em("cst_ipi", "CST IPI", IPI),
    percentual("aliquota_ipi", "Alíquota IPI (%)", IPI),
    {.nome = "codigo_enquadramento_ipi", .rotulo = "Enquadramento IPI", .secao = IPI,
     .padrao = txt("999")},
    texto_em("cst_pis", "CST PIS", IPI),
    percentual("pis", "Alíquota PIS (%)", IPI),
    texto_em("cst_cofins", "CST COFINS", IPI),
    percentual("cofins", "Alíquota COFINS (%)", IPI),
    percentual("aliquota_ibs", "IBS (%)", REFORMA),
    percentual("aliquota_cbs", "CBS (%)", REFORMA),
    percentual("aliquota_is", "Imposto Seletivo (%)", REFORMA),
    percentual("percentual_tributos", "Tributos aproximados — IBPT (%)", REFORMA),
    {.nome = "conversao_ativa", .rotulo = "Conversão ativa", .tipo = "booleano", .secao = CONVERSAO,
     .largura = 2},
    texto_em("conversao_cod_barras", "GTIN da embalagem", CONVERSAO),
    texto_em("conversao_unidade", "Unidade da embalagem", CONVERSAO),
    {.nome = "conversao_quantidade", .rotulo = "Quantidade", .tipo = "decimal", .secao = CONVERSAO,
     .padrao = txt("1")},
    {.nome = "conversao_divide", .rotulo = "Divide (em vez de multiplicar)", .tipo = "booleano",
     .secao = CONVERSAO},
    {.nome = "ativo", .rotulo = "Ativo", .tipo = "booleano", .padrao = true},
};

const std::vector<ColunaLista> COLUNAS_LISTA = {
    {"codigo_barras", "Código de barras", "texto"},
    {"descricao", "Descrição", "texto"},
    {"unidade", "Unidade", "select"},  // o rótulo da opção, como no formulário
    {"preco", "Preço", "moeda"},
    {"estoque", "Estoque", "decimal"},
};

const std::vector<std::string> COLUNAS = [] {
  std::vector<std::string> r;
  for (const ColunaLista& c : COLUNAS_LISTA) r.push_back(c.nome);
  return r;
}();

std::optional<std::string> normalizar_codigo_interno(const Json& valor) {
  const std::string t = texto::aparar(detail::texto_cru(valor));
  if (t.empty()) return std::nullopt;
  if (!so_digitos(t)) recusar("Código interno deve conter apenas números.");
  return sem_zeros_a_esquerda(t);
}

std::vector<ProdutoCompleto> listar(Sessao& s, std::string_view filtro, bool incluir_inativos) {
  auto q = s.consulta("produtos");
  auto [condicao, params] = condicao_filtro(filtro, "");
  if (!condicao.empty()) q.onde_sql(condicao, params);
  if (!incluir_inativos) q.onde("ativo", "=", true);
  q.ordenar("descricao").ordenar("id");
  return completar(s, q.todos());
}

std::string listar_resumos_texto(Sessao& s, std::string_view filtro, bool incluir_inativos, int64_t limite,
                                 int64_t deslocamento, int64_t* total) {
  // As mesmas linhas e a mesma ordem de listar, lendo só as colunas do resumo e a categoria
  // numa junção: a lista inteira tem centenas de milhares de produtos e o resumo usa 11 das 64
  // colunas.
  auto [condicao, params] = condicao_filtro(filtro, "p.");
  std::string onde = " WHERE 1";
  if (!condicao.empty()) onde += " AND (" + condicao + ")";
  if (!incluir_inativos) onde += " AND p.ativo = 1";
  // Página de uma busca: o total sai da mesma passada (a chave sem acento de cada coluna é
  // calculada uma vez só, não de novo numa contagem à parte).
  const bool total_junto = limite > 0 && !condicao.empty();
  static const std::string colunas = colunas_do_resumo();
  std::string sql =
      "SELECT " + colunas + std::string(total_junto ? ", count(*) OVER ()" : "") +
      " FROM produtos p LEFT JOIN categorias c ON c.id = p.categoria_id" + onde +
      " ORDER BY chave_busca(p.descricao), p.descricao, p.id";
  std::vector<Valor> params_pagina = params;
  if (limite > 0) {
    // Com LIMIT o SQLite ordena guardando só as linhas da página, e a resposta não carrega a
    // lista inteira a cada página.
    sql += " LIMIT ? OFFSET ?";
    params_pagina.emplace_back(limite);
    params_pagina.emplace_back(std::max<int64_t>(0, deslocamento));
  }
  // Cada linha é escrita como resumo_json a escreveria: as chaves de RESUMO, cada uma a coluna do
  // SELECT na mesma posição (o total, quando vem, é a coluna seguinte).
  constexpr int TOTAL = static_cast<int>(std::size(RESUMO));
  std::string r = "[";
  int64_t escritas = 0, contadas = -1;
  s.percorrer(sql, params_pagina, [&](const database::LinhaLida& l) {
    if (total_junto) contadas = l.inteiro(TOTAL);
    if (escritas++) r += ',';
    r += '{';
    for (int i = 0; i < TOTAL; ++i) {
      if (i) r += ',';
      r += '"';
      r += RESUMO[i].chave;
      r += "\":";
      switch (RESUMO[i].forma) {
        case Forma::Inteiro: r += std::to_string(l.inteiro(i)); break;
        case Forma::Texto: texto::acrescentar_json(r, l.texto(i)); break;
        case Forma::Booleano: r += !l.nula(i) && l.inteiro(i) != 0 ? "true" : "false"; break;
        case Forma::Numero: {
          const double d = numero_livre(l.valor(i));
          char buf[32];
          if (std::isfinite(d)) r.append(buf, std::to_chars(buf, buf + sizeof buf, d).ptr);
          else r += "null";
        }
      }
    }
    r += '}';
  });
  r += ']';
  if (total) {
    if (limite <= 0) {
      *total = escritas;
    } else if (contadas >= 0) {
      *total = contadas;
    } else {
      auto n = s.consultar("SELECT count(*) FROM produtos p" + onde, params);
      *total = std::get<int64_t>(n.linhas.at(0).at(0));
    }
  }
  return r;
}

ProdutoCompleto obter(Sessao& s, int64_t produto_id) {
  auto p = produto_id > 0 ? s.obter("produtos", produto_id) : std::nullopt;
  if (!p) recusar(NAO_ENCONTRADO);
  return std::move(completar(s, {*p}).front());
}

ProdutoCompleto salvar(Sessao& s, const Json& dados) {
  if (!dados.is_object()) recusar("Dados inválidos para Produto.");
  const modelos::Tabela& t = modelos::tabela("produtos");
  try {
    const int64_t id = id_dos_dados(dados);
    const bool novo = id == 0;

    // 1 e 2. Conversão na ordem do formulário; obrigatórios de uma criação.
    std::map<std::string, Valor, std::less<>> valores;
    for (const Campo& campo : CAMPOS) {
      const bool presente = dados.contains(campo.nome);
      if (!novo && !presente) continue;
      Valor v = converter_campo(campo, presente ? dados[campo.nome] : valor_json(campo.padrao),
                                *t.coluna(campo.nome));
      if (novo && campo.obrigatorio) {
        auto* s_ = std::get_if<std::string>(&v);
        if (nulo(v) || (s_ && s_->empty())) recusar("O campo " + campo.rotulo + " é obrigatório.");
      }
      valores.emplace(campo.nome, std::move(v));
    }

    // As verificações de duplicidade leem dentro da transação que vai gravar.
    s.iniciar_escrita();

    // 3. GTIN repetido.
    if (auto it = valores.find("codigo_barras"); it != valores.end() && !nulo(it->second)) {
      const std::string gtin = std::get<std::string>(it->second);
      auto q = s.consulta("produtos").onde("codigo_barras", "=", gtin);
      if (!novo) q.onde("id", "<>", id);
      if (q.existe()) recusar("Já existe produto com o código " + gtin + ".");
    }
    // 4. Código interno, comparado já sem zeros à esquerda.
    if (dados.contains("codigo")) {
      std::optional<std::string> codigo = normalizar_codigo_interno(dados["codigo"]);
      if (codigo) {
        auto q = s.consulta("produtos").onde("codigo", "=", *codigo);
        if (!novo) q.onde("id", "<>", id);
        if (q.existe()) recusar("Já existe produto com o código interno " + *codigo + ".");
      }
      valores["codigo"] = codigo ? Valor(*codigo) : Valor(Nulo{});
    }
    // 5. Preço.
    if (auto it = valores.find("preco"); it != valores.end() && !nulo(it->second))
      if (std::get<Decimal>(it->second).sinal() <= 0) recusar("Preço de venda deve ser maior que zero.");

    // A categoria nova ou trocada precisa existir (a regra é a dos cadastros). Antes de o produto
    // novo entrar na sessão: a leitura faz flush, e ele ainda não tem os campos.
    for (const Campo& campo : CAMPOS) {
      auto it = valores.find(campo.nome);
      if (campo.tipo != "referencia" || it == valores.end()) continue;
      const auto* novo_id = std::get_if<int64_t>(&it->second);
      if (!novo_id) continue;
      if (!novo)
        if (auto atual = s.obter("produtos", id); atual && atual->inteiro_ou_nulo(campo.nome) == *novo_id) continue;
      try {
        cadastro::conferir_referencia(s, campo, *novo_id, "produtos");
      } catch (const CadastroInvalidoError& e) {
        recusar(e.what());
      }
    }

    // 6. O produto.
    std::optional<Registro> p;
    if (!novo) {
      p = s.obter("produtos", id);
      if (!p) recusar(NAO_ENCONTRADO);
    } else {
      p = s.novo("produtos");
    }
    // 7 e 8. Valores escritos; nulo numa coluna que não aceita nulo volta ao padrão declarado
    // (custo 0, mínimo 0, fatores 1, unidade "UN", origem e modalidades), em vez de o banco
    // recusar a gravação inteira.
    for (auto& [nome, v] : valores) {
      const modelos::Coluna& col = *t.coluna(nome);
      if (nulo(v)) {
        if (novo) continue;  // o padrão da coluna entra na inserção
        p->definir(nome, col.nulo ? Valor(Nulo{}) : col.padrao);
        continue;
      }
      if (nome == "unidade") {
        p->definir(nome, texto::cortar(texto::maiusculas(std::get<std::string>(v)), 6));
        continue;
      }
      p->definir(nome, v);
    }
    s.commit();
    return obter(s, p->id());
  } catch (...) {
    s.rollback();
    throw;
  }
}

ProdutoCompleto definir_ativo(Sessao& s, int64_t produto_id, bool ativo) {
  try {
    s.iniciar_escrita();
    ProdutoCompleto p = obter(s, produto_id);
    p.produto.definir("ativo", ativo);
    s.commit();
    return p;
  } catch (...) {
    s.rollback();
    throw;
  }
}

void excluir(Sessao& s, int64_t produto_id) {
  try {
    s.iniciar_escrita();
    ProdutoCompleto p = obter(s, produto_id);
    s.excluir(p.produto);
    s.commit();
  } catch (...) {
    s.rollback();
    throw;
  }
}

std::optional<Registro> buscar_produto(Sessao& s, std::string_view codigo_barras) {
  const std::string lido = texto::aparar(codigo_barras);
  if (lido.empty()) return std::nullopt;
  if (auto p = s.consulta("produtos").onde("ativo", "=", true).onde("codigo_barras", "=", lido)
                   .ordenar("id").limite(1).primeiro())
    return p;
  // O GTIN da embalagem não é único no cadastro: entre vários, vale o de menor id, e a leitura
  // nunca falha por isso.
  if (auto p = s.consulta("produtos").onde("ativo", "=", true).onde("conversao_ativa", "=", true)
                   .onde("conversao_cod_barras", "=", lido).ordenar("id").limite(1).primeiro())
    return p;
  // Etiqueta rasgada: o operador digita o código interno, com ou sem zeros à esquerda.
  if (so_digitos(lido))
    return s.consulta("produtos").onde("ativo", "=", true)
        .onde("codigo", "=", sem_zeros_a_esquerda(lido)).ordenar("id").limite(1).primeiro();
  return std::nullopt;
}

std::vector<Registro> buscar_por_descricao(Sessao& s, std::string_view termo, int64_t limite) {
  const std::string t = texto::aparar(termo);
  if (t.empty()) return {};
  return s.consulta("produtos").onde("ativo", "=", true).contem({"descricao"}, t)
      .ordenar("descricao").limite(limite).todos();
}

Decimal quantidade_convertida(const Registro& produto, std::string_view codigo_lido,
                              const Decimal& quantidade) {
  const std::string lido = texto::aparar(codigo_lido);
  const std::optional<std::string> embalagem = produto.texto_ou_nulo("conversao_cod_barras");
  if (!produto.booleano("conversao_ativa") || lido.empty() || !embalagem || *embalagem != lido)
    return quantidade;
  Decimal fator = produto.decimal_ou_nulo("conversao_quantidade").value_or(Decimal::de_inteiro(1));
  if (fator.zero()) fator = Decimal::de_inteiro(1);
  if (!produto.booleano("conversao_divide")) return quantidade * fator;
  // Divisão sem arredondar às casas da coluna: tantas casas quantas o coeficiente comporta
  // (uma dízima como 1/12 fica com 30 casas), e os zeros finais de uma divisão exata saem.
  const int escala = std::max(0, 30 - std::max(0, quantidade.digitos_inteiros() - fator.digitos_inteiros() + 1));
  return enxugar(quantidade.dividir(fator, escala, Arredondamento::HALF_EVEN));
}

Json resumo_json(const ProdutoCompleto& pc) {
  const Registro& p = pc.produto;
  Json j = Json::object();
  for (const ChaveDoResumo& c : RESUMO) {
    const Registro* r = c.da_categoria ? (pc.categoria ? &*pc.categoria : nullptr) : &p;
    if (!r) {
      j[c.chave] = std::string();  // sem categoria: texto vazio, como a junção devolve
      continue;
    }
    switch (c.forma) {
      case Forma::Inteiro: j[c.chave] = r->id(); break;  // só o id é inteiro no resumo
      case Forma::Texto: j[c.chave] = r->texto(c.coluna); break;
      case Forma::Numero: j[c.chave] = numero(*r, c.coluna); break;
      case Forma::Booleano: j[c.chave] = r->booleano(c.coluna); break;
    }
  }
  return j;
}

Json completo_json(const ProdutoCompleto& pc) {
  Json j = resumo_json(pc);
  for (const Campo& c : CAMPOS) j[c.nome] = valor_json(pc.produto.valor(c.nome));
  j["id"] = pc.produto.id();
  return j;
}

Json esquema_json() {
  Json campos = Json::array();
  for (const Campo& c : CAMPOS) campos.push_back(campo_json(c));
  Json j = Json::object();
  j["campos"] = std::move(campos);
  Json colunas = Json::array();
  for (const ColunaLista& c : COLUNAS_LISTA)
    colunas.push_back(Json{{"nome", c.nome}, {"rotulo", c.rotulo}, {"tipo", c.tipo}});
  j["colunas"] = std::move(colunas);
  return j;
}

}  // namespace quelta::produto_service
