// Usuários, grupos e permissões. Os catálogos são dados no topo; as regras, funções pequenas que
// os leem. Os usuários ficam no banco da instalação; grupos e vínculos, no banco de cada empresa.
#include "core/services/usuarios/usuario_service.hpp"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <algorithm>
#include <deque>
#include <map>
#include <mutex>
#include <thread>
#include <filesystem>
#include <atomic>
#include <cstdlib>
#include <nlohmann/json.hpp>

#include "core/comum/data_hora.hpp"
#include "core/comum/texto.hpp"
#include "core/database/conexao.hpp"

namespace quelta {

// The base class is initialized before the members, so chave is still intact when the message is
// built and is moved into chave_ only afterwards. With an empty message, the key "ContasPagar"
// gives "Sem permissão para Contas Pagar."
PermissaoNegadaError::PermissaoNegadaError(std::string escopo, std::string chave,
                                           std::string mensagem)
    : std::runtime_error(mensagem.empty()
                             ? "Sem permissão para " + usuario_service::rotulo_permissao(chave) + "."
                             : mensagem),
      escopo_(std::move(escopo)),
      chave_(std::move(chave)) {}

namespace usuario_service {

using database::Registro;
using database::Sessao;

namespace {

// ---- Catálogo (dados) --------------------------------------------------------------------------

constexpr std::string_view CADASTROS[] = {"Clientes",   "Fornecedores",   "Vendedores",
                                          "Transportadoras", "Produtos", "Categorias",
                                          "Promocoes",  "Afiliados",      "MeiosPagamento",
                                          "CondicoesPagamento"};
// Keys are joined by plain text equality with ACOES_VEVAZO, with the lists stored in the groups
// and with the label table. Renaming one here means renaming it in all of them, including the
// groups already saved.
constexpr std::string_view MOVIMENTACOES[] = {"NfeEntrada",    "Pedidos",       "Orcamentos",
                                              "NfeSaida",      "OrdemServico",  "NfsePrestados",
                                              "NfseTomados",   "Cte",           "Manifestacao"};
constexpr std::string_view CONTRATOS[] = {"Contratos", "Tarefas", "Compromissos",
                                          "TarefasFaturamento", "OrdensFaturamento"};
constexpr std::string_view FINANCEIRO[] = {"ContasPagar", "ContasReceber", "Liquidados",
                                           "ContasCaixa", "PlanoContas",   "FluxoCaixa",
                                           "Renegociacoes", "Conciliacao", "Boletos", "Remessas"};
constexpr std::string_view FISCAL[] = {"ApuracaoIcms", "Ciap", "SpedFiscal", "SpedContribuicoes"};
constexpr std::string_view RELATORIOS[] = {"RelVendas",     "RelEstoque",    "RelCurvaAbc",
                                           "RelDre",        "RelFaturamento", "RelMovEstoque",
                                           "RelDocFiscais", "RelNfseIss",    "RelServicos"};
constexpr std::string_view SISTEMA[] = {"Dashboard", "Monitor",        "CadastroPdv",
                                        "Auditoria", "CentralModulos", "Usuarios",
                                        "Backup",    "Parametros",     "ConfiguracoesSistema"};
constexpr std::string_view PDV_CAIXA[] = {"Sangria", "Suprimento", "LeituraX", "RelatorioTurno",
                                          "Historico"};
constexpr std::string_view PDV_VENDA[] = {"CancelarCupom",     "ConsultarProdutos",
                                          "TrocarProdutos",    "DevolucaoProdutos",
                                          "ResgatarPontos",    "DefinirQuantidade"};
constexpr std::string_view PDV_AUTORIZACOES[] = {"Descontos", "AutorizarDescontos", "Adicoes",
                                                 "AutorizarAdicoes", "AutorizarQuantidade"};
constexpr std::string_view PDV_SISTEMA[] = {"Configuracoes"};

// Hash de uma senha que ninguém conhece: o login desconhecido confere contra ele para custar
// uma derivação, como um login que existe (o tempo da resposta não revela quem existe).
constexpr std::string_view HASH_FICTICIO =
    "pbkdf2_sha256$200000$00000000000000000000000000000000$"
    "0000000000000000000000000000000000000000000000000000000000000000";

}  // namespace

// Each row views one of the arrays above, which live as long as the program. The size is written
// out: an extra row does not compile, but a missing one leaves an empty entry at the end. The
// title "Sistema" appears in both scopes, so a group is identified by scope and title together.
constexpr std::array<GrupoDeChaves, 11> PERMISSOES = {{
    {"vevazo", "Cadastros", CADASTROS},
    {"vevazo", "Movimentações", MOVIMENTACOES},
    {"vevazo", "Contratos", CONTRATOS},
    {"vevazo", "Financeiro", FINANCEIRO},
    {"vevazo", "Fiscal", FISCAL},
    {"vevazo", "Relatórios", RELATORIOS},
    {"vevazo", "Sistema", SISTEMA},
    {"pdv", "Caixa", PDV_CAIXA},
    {"pdv", "Venda", PDV_VENDA},
    {"pdv", "Autorizações", PDV_AUTORIZACOES},
    {"pdv", "Sistema", PDV_SISTEMA},
}};

// Several actions may share one key, but each action has a single row, because chave_da_acao stops
// at the first match. A key used here must also be in the catalogue under the vevazo scope: total
// access is expanded from the catalogue, so an action with an unlisted key would be missing even
// for users with total access. When adding a row, raise the size too.
constexpr std::array<AcaoVevazo, 77> ACOES_VEVAZO = {{
    {"pessoas:cliente", "Clientes"},
    {"pessoas:fornecedor", "Fornecedores"},
    {"pessoas:vendedor", "Vendedores"},
    {"pessoas:funcionario", "Vendedores"},
    {"pessoas:transportadora", "Transportadoras"},
    {"cadastro:produtos", "Produtos"},
    {"cadastro:servicos", "Produtos"},
    {"cadastro:categorias", "Categorias"},
    {"cadastro:promocoes", "Promocoes"},
    {"afiliados", "Afiliados"},
    {"cadastro:formas_pagamento", "MeiosPagamento"},
    {"cadastro:condicoes_pagamento", "CondicoesPagamento"},
    {"documento:notas_entrada", "NfeEntrada"},
    {"importar_xml", "NfeEntrada"},
    {"documento:pedidos", "Pedidos"},
    {"documento:orcamentos", "Orcamentos"},
    {"documento:notas_saida:55", "NfeSaida"},
    {"documento:notas_saida:65", "NfeSaida"},
    {"documento:ordens_servico", "OrdemServico"},
    {"documento:nfse:Prestado", "NfsePrestados"},
    {"documento:nfse:Tomado", "NfseTomados"},
    {"documento:cte", "Cte"},
    {"documento:manifestacoes", "Manifestacao"},
    {"cadastro:contratos", "Contratos"},
    {"cadastro:tarefas", "Tarefas"},
    {"cadastro:compromissos", "Compromissos"},
    {"cadastro:tarefas_faturamento", "TarefasFaturamento"},
    {"documento:ordens_faturamento", "OrdensFaturamento"},
    {"relatorio:servicos", "RelServicos"},
    {"cadastro:planos_conta", "PlanoContas"},
    {"parcelas:pagar", "ContasPagar"},
    {"parcelas:receber", "ContasReceber"},
    {"parcelas:liquidados", "Liquidados"},
    {"cadastro:contas_caixa", "ContasCaixa"},
    {"historico_caixas", "ContasCaixa"},
    {"retorno_cnab", "Remessas"},
    {"documento:remessas", "Remessas"},
    {"gerar_remessa", "Remessas"},
    {"fluxo_caixa", "FluxoCaixa"},
    {"conciliacao", "Conciliacao"},
    {"documento:boletos", "Boletos"},
    {"boletos_das_parcelas", "Boletos"},
    {"boletos_lote", "Boletos"},
    {"conferir_boleto", "Boletos"},
    {"cadastro:contas_cobranca", "Boletos"},
    {"efd:icms", "ApuracaoIcms"},
    {"efd:ciap", "Ciap"},
    {"efd:contribuicoes", "SpedContribuicoes"},
    {"relatorio:vendas", "RelVendas"},
    {"relatorio:estoque", "RelEstoque"},
    {"relatorio:mov_estoque", "RelMovEstoque"},
    {"relatorio:curva_abc", "RelCurvaAbc"},
    {"relatorio:dre", "RelDre"},
    {"relatorio:faturamento", "RelFaturamento"},
    {"relatorio:doc_fiscais", "RelDocFiscais"},
    {"relatorio:nfse_iss", "RelNfseIss"},
    {"dashboard", "Dashboard"},
    {"monitor", "Monitor"},
    {"cadastro:terminais", "CadastroPdv"},
    {"auditoria", "Auditoria"},
    {"central_modulos", "CentralModulos"},
    {"cadastro:usuarios", "Usuarios"},
    {"cadastro:grupos_permissao", "Usuarios"},
    {"backup", "Backup"},
    {"restaurar", "Backup"},
    {"configuracao:agendamento_backup", "Backup"},
    {"configuracao:parametros", "Parametros"},
    {"configuracao:empresa", "Parametros"},
    {"configuracao2", "Parametros"},
    {"tabela_cfop", "Parametros"},
    {"tabela_ibpt", "Parametros"},
    {"configuracao:email", "ConfiguracoesSistema"},
    {"configuracao:pix", "ConfiguracoesSistema"},
    {"configuracao:sincronizacao", "ConfiguracoesSistema"},
    {"configuracao:impressora", "ConfiguracoesSistema"},
    {"cadastro:operadoras_tef", "ConfiguracoesSistema"},
    {"diagnostico_fiscal", "ConfiguracoesSistema"},
}};

// notas_saida: as duas ações por modelo pedem a mesma chave; nfse e titulos: basta uma das duas.
constexpr std::array<AcaoComposta, 3> ACOES_COMPOSTAS = {{
    {"documento:notas_saida", {"documento:notas_saida:55", "documento:notas_saida:65"}},
    {"documento:nfse", {"documento:nfse:Prestado", "documento:nfse:Tomado"}},
    {"documento:titulos", {"parcelas:pagar", "parcelas:receber"}},
}};

// Sem chave no catálogo: tipos de OS e bens do imobilizado (cadastros de apoio), a cor e o logotipo
// da empresa, e as listas de pessoas pelos papéis que não têm chave própria.
constexpr std::string_view ACOES_LIVRES[] = {
    "cadastro:tipos_ordem_servico", "cadastro:bens_imobilizados", "configuracao:personalizacao",
    "pessoas:operador",             "pessoas:tecnico",            "pessoas:administrador"};

std::string rotulo_permissao(std::string_view chave) {
  auto maiuscula = [](char c) { return c >= 'A' && c <= 'Z'; };
  std::string r;
  for (size_t i = 0; i < chave.size(); ++i) {
    // A space goes in only where a capital follows a character that is not one, so a run of
    // capitals stays together: "LeituraX" gives "Leitura X" and "NFeSaida" gives "NFe Saida". Only
    // ASCII capitals count.
    if (i > 0 && maiuscula(chave[i]) && !maiuscula(chave[i - 1])) r += ' ';
    r += chave[i];
  }
  return r;
}

// Merges the keys of all the groups in the scope into one sorted set. A scope that is not in the
// catalogue gives an empty set, which callers read as no permission at all.
std::set<std::string> chaves_do_escopo(std::string_view escopo) {
  std::set<std::string> r;
  for (const GrupoDeChaves& g : PERMISSOES)
    if (g.escopo == escopo)
      for (std::string_view c : g.chaves) r.emplace(c);
  return r;
}

// An empty result means only that the action has no row of its own. It may still be a composite
// one, such as "documento:nfse", or a free one, so the caller has to consult alternativas_da_acao
// and acoes_livres before deciding what it means.
std::optional<std::string> chave_da_acao(std::string_view acao) {
  for (const AcaoVevazo& a : ACOES_VEVAZO)
    if (a.acao == acao) return std::string(a.chave);
  return std::nullopt;
}

std::span<const std::string_view> acoes_livres() { return ACOES_LIVRES; }

std::optional<std::span<const std::string_view>> alternativas_da_acao(std::string_view acao) {
  // The row is taken by reference because the returned span points into it. A copy made by the
  // loop would be gone when the function returns.
  for (const AcaoComposta& a : ACOES_COMPOSTAS)
    if (a.acao == acao) return std::span<const std::string_view>(a.alternativas);
  return std::nullopt;
}

std::vector<std::string> acoes_controladas() {
  std::vector<std::string> r;
  // Only actions with a row of their own are listed; composite and free ones stay out.
  for (const AcaoVevazo& a : ACOES_VEVAZO) r.emplace_back(a.acao);
  std::sort(r.begin(), r.end());
  return r;
}

// ---- Grupos --------------------------------------------------------------------------------------

namespace {

std::optional<Registro> vinculo(Sessao& empresa, int64_t usuario_id) {
  return empresa.consulta("permissoes_usuario_empresa")
      .onde("usuario_id", "=", Valor(usuario_id))
      .primeiro();
}

// A resolução com o número de empresas ativas dado por quem chama (o cadastro de empresas
// resolve com o número de antes de cadastrar). A contagem só é pedida sem vínculo: o caso comum
// não abre o banco da instalação.
template <class Contagem>
GrupoResolvido resolver(Sessao& empresa, int64_t usuario_id, Contagem empresas_ativas) {
  // An existing link decides alone, whatever the number of companies. A link with a null group
  // means total access, and a link to an existing group means that group's lists.
  if (std::optional<Registro> v = vinculo(empresa, usuario_id)) {
    std::optional<int64_t> grupo_id = v->inteiro_ou_nulo("grupo_permissao_id");
    if (!grupo_id) return AcessoTotal{};
    if (std::optional<Registro> g = empresa.obter("grupos_permissao", *grupo_id)) return *g;
    // O vínculo aponta para um grupo excluído: nada, e não "tudo".
    return SEM_ACESSO_CONFIGURADO;
  }
  // Without a link the number of companies decides: with 0 or 1 the user has everything, with 2 or
  // more nothing. This is why adding the second company has to create links for those who relied
  // on the missing one.
  if (empresas_ativas() > 1) return SEM_ACESSO_CONFIGURADO;
  return AcessoTotal{};
}

}  // namespace

GrupoResolvido grupo_do_usuario(Sessao& empresa, int64_t usuario_id) {
  // The list is read at the moment of the call, so the answer for a user without a link changes as
  // soon as a second company is listed.
  return resolver(empresa, usuario_id, [] { return database::listar_empresas().size(); });
}

void definir_grupo(Sessao& empresa, int64_t usuario_id, std::optional<int64_t> grupo_permissao_id) {
  // Ler e criar na mesma transação de escrita: duas gravações simultâneas não criam dois vínculos.
  empresa.iniciar_escrita();
  std::optional<Registro> v = vinculo(empresa, usuario_id);
  // The existing link is reused, which keeps one link per user in each company.
  if (!v) {
    v = empresa.novo("permissoes_usuario_empresa");
    v->definir("usuario_id", Valor(usuario_id));
  }
  // No group is stored as null in a link that exists, and resolver reads that as total access. It
  // is not the same as removing the link, which in an installation with several companies would
  // leave the user with nothing.
  v->definir("grupo_permissao_id", grupo_permissao_id ? Valor(*grupo_permissao_id) : Valor());
  empresa.commit();
}

// ---- Chaves ----------------------------------------------------------------------------------------

std::set<std::string> permissoes(const std::optional<Registro>& usuario, std::string_view escopo,
                                 const GrupoResolvido& grupo) {
  // No user and no configured access both give the empty set, so pode answers no without a special
  // case. This test and the next also ensure that a group is present before grupo.grupo() is
  // dereferenced.
  if (!usuario || grupo.sem_acesso()) return {};
  if (grupo.acesso_total()) return chaves_do_escopo(escopo);
  const Registro& g = *grupo.grupo();
  // Any scope other than ESCOPO_PDV reads the permissoes_vevazo column, so a new scope needs its
  // own branch here.
  std::string lista = g.texto(escopo == ESCOPO_PDV ? "permissoes_pdv" : "permissoes_vevazo");
  std::set<std::string> r;
  size_t inicio = 0;
  // The <= lets the last piece through even though no comma follows it, and fim + 1 then passes
  // the size and ends the loop. "A, B,,C" yields A, B and C: the space is trimmed and the empty
  // piece skipped. An empty list makes one pass and adds nothing. The pieces are not checked
  // against the catalogue.
  while (inicio <= lista.size()) {
    size_t fim = lista.find(',', inicio);
    if (fim == std::string::npos) fim = lista.size();
    std::string peca = texto::aparar(std::string_view(lista).substr(inicio, fim - inicio));
    if (!peca.empty()) r.insert(std::move(peca));
    inicio = fim + 1;
  }
  return r;
}

bool pode(const std::optional<Registro>& usuario, std::string_view escopo, std::string_view chave,
          const GrupoResolvido& grupo) {
  // The key is compared exactly, case included. The whole set is rebuilt at each call, so code
  // that tests many keys for the same user does better to call permissoes once.
  return permissoes(usuario, escopo, grupo).count(std::string(chave)) > 0;
}

void exigir(const std::optional<Registro>& usuario, std::string_view escopo, std::string_view chave,
            const GrupoResolvido& grupo) {
  if (!pode(usuario, escopo, chave, grupo))
    throw PermissaoNegadaError(std::string(escopo), std::string(chave));
}

std::vector<std::string> acoes_permitidas(const std::optional<Registro>& usuario,
                                          const GrupoResolvido& grupo) {
  // Works from keys to actions, so a single key can release several: "Backup" gives "backup",
  // "configuracao:agendamento_backup" and "restaurar". Composite actions are not in the result;
  // whoever needs them combines their alternatives.
  std::set<std::string> chaves = permissoes(usuario, ESCOPO_VEVAZO, grupo);
  std::vector<std::string> r;
  for (const AcaoVevazo& a : ACOES_VEVAZO)
    if (chaves.count(std::string(a.chave))) r.emplace_back(a.acao);
  std::sort(r.begin(), r.end());
  return r;
}

Json resumo(const std::optional<Registro>& usuario, std::string_view escopo,
            const GrupoResolvido& grupo) {
  Json r = Json::object();
  // Without a user the object has only autenticado and permissoes. Readers must test autenticado
  // before they look for id, nome or the other fields.
  if (!usuario) {
    r["autenticado"] = false;
    r["permissoes"] = Json::array();
    return r;
  }
  std::string nome_grupo;
  // The two states without a group record are settled first, because only the last branch may
  // dereference grupo.grupo().
  if (grupo.acesso_total())
    nome_grupo = "Acesso total";
  else if (grupo.sem_acesso())
    nome_grupo = "Sem acesso configurado nesta empresa";
  else
    nome_grupo = grupo.grupo()->texto("nome");
  r["autenticado"] = true;
  r["id"] = usuario->id();
  r["nome"] = usuario->texto("nome");
  r["login"] = usuario->texto("login");
  r["grupo"] = nome_grupo;
  r["primeiro_acesso"] = usuario->booleano("primeiro_acesso");
  Json chaves = Json::array();
  // The keys come out of a set, so the array is sorted and has no repeats.
  for (const std::string& c : permissoes(usuario, escopo, grupo)) chaves.push_back(c);
  r["permissoes"] = std::move(chaves);
  return r;
}

// ---- Senhas ----------------------------------------------------------------------------------------

namespace {

constexpr size_t BYTES_SAL = 16;
// 32 bytes is exactly one SHA-256 output. PBKDF2 repeats all its iterations for each further
// block, so a longer key would double the cost of every login.
constexpr size_t BYTES_CHAVE = 32;

// Writes two lowercase digits per byte, high half first: 0xAF becomes "af". The lower case
// matters, because verificar_senha compares the derived key with the stored one as text.
std::string hex(const unsigned char* p, size_t n) {
  static constexpr char D[] = "0123456789abcdef";
  std::string r(n * 2, '0');
  for (size_t i = 0; i < n; ++i) {
    r[2 * i] = D[p[i] >> 4];
    r[2 * i + 1] = D[p[i] & 0xF];
  }
  return r;
}

std::optional<std::vector<unsigned char>> de_hex(std::string_view s) {
  // Empty text is refused along with odd lengths, so a stored hash without a salt counts as
  // unreadable.
  if (s.empty() || s.size() % 2 != 0) return std::nullopt;
  auto nibble = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  std::vector<unsigned char> r(s.size() / 2);
  for (size_t i = 0; i < r.size(); ++i) {
    int a = nibble(s[2 * i]), b = nibble(s[2 * i + 1]);
    if (a < 0 || b < 0) return std::nullopt;
    // The first digit is the high half: "1f" gives 1 * 16 + 15 = 31.
    r[i] = static_cast<unsigned char>(a * 16 + b);
  }
  return r;
}

std::atomic<uint64_t> g_derivacoes{0};

std::string derivar(std::string_view senha, const std::vector<unsigned char>& sal, int iteracoes) {
  // Counted before the derivation, so a failed one counts too. Relaxed order is enough because the
  // counter protects no other data; detail::derivacoes_feitas exposes it, which makes it possible
  // to check that an unknown login costs as many derivations as a known one.
  g_derivacoes.fetch_add(1, std::memory_order_relaxed);
  unsigned char chave[BYTES_CHAVE];
  // The password goes with its length, so a zero byte inside it does not end it early. OpenSSL
  // returns 1 on success; anything else throws, so an unfilled buffer is never turned into a hash.
  if (PKCS5_PBKDF2_HMAC(senha.data(), static_cast<int>(senha.size()), sal.data(),
                        static_cast<int>(sal.size()), iteracoes, EVP_sha256(), BYTES_CHAVE,
                        chave) != 1)
    throw FalhaExternaError("Não foi possível calcular o hash da senha.");
  return hex(chave, BYTES_CHAVE);
}

// The parsed form of a stored hash. chave_hex is a view into the text given to ler_hash, so that
// text must outlive this object; the salt is decoded into its own buffer.
struct HashLido {
  int iteracoes;
  std::vector<unsigned char> sal;
  std::string_view chave_hex;
};

std::optional<HashLido> ler_hash(std::string_view h) {
  std::vector<std::string_view> partes;
  size_t inicio = 0;
  // Splits at each '$' and keeps empty pieces, so a doubled or trailing separator changes the
  // number of parts and is caught by the test for exactly four: algorithm, iterations, salt and
  // key.
  while (true) {
    size_t fim = h.find('$', inicio);
    partes.push_back(h.substr(inicio, fim == std::string_view::npos ? h.npos : fim - inicio));
    if (fim == std::string_view::npos) break;
    inicio = fim + 1;
  }
  if (partes.size() != 4 || partes[0] != "pbkdf2_sha256") return std::nullopt;
  std::string_view n = partes[1];
  // Só dígitos, e no máximo o limite: uma contagem adulterada (10^12) travaria o login.
  const std::optional<int64_t> lidas = texto::inteiro_de_digitos(n, 10);
  if (!lidas) return std::nullopt;
  const int64_t iteracoes = *lidas;
  // The range is tested while the number still has 64 bits, before it is narrowed to int.
  if (iteracoes < 1 || iteracoes > ITERACOES_MAXIMAS) return std::nullopt;
  std::optional<std::vector<unsigned char>> sal = de_hex(partes[2]);
  if (!sal) return std::nullopt;
  // The key part is not validated here: one with the wrong length or strange characters simply
  // fails the comparison in verificar_senha.
  return HashLido{static_cast<int>(iteracoes), std::move(*sal), partes[3]};
}

}  // namespace

uint64_t detail::derivacoes_feitas() { return g_derivacoes.load(); }

std::optional<int> detail::iteracoes_aceitas(std::string_view hash_gravado) {
  std::optional<HashLido> h = ler_hash(hash_gravado);
  if (!h) return std::nullopt;
  return h->iteracoes;
}

bool iguais_tempo_constante(std::string_view a, std::string_view b) {
  // The lengths are compared openly, which reveals nothing about the content. For equal lengths
  // CRYPTO_memcmp goes through every byte, so the time does not tell where the first difference
  // is. Empty texts are settled before the call.
  if (a.size() != b.size()) return false;
  return a.empty() || CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

std::string gerar_hash_senha(std::string_view senha) {
  // Each hash gets a fresh random salt, so the same password gives a different text every time.
  // Two hashes can't be compared to learn whether the passwords are equal; that question has to go
  // through verificar_senha.
  std::vector<unsigned char> sal(BYTES_SAL);
  if (RAND_bytes(sal.data(), static_cast<int>(sal.size())) != 1)
    throw FalhaExternaError("A fonte segura de números aleatórios do sistema falhou.");
  return "pbkdf2_sha256$" + std::to_string(ITERACOES_SENHA) + "$" + hex(sal.data(), sal.size()) +
         "$" + derivar(senha, sal, ITERACOES_SENHA);
}

bool verificar_senha(std::string_view senha, std::string_view hash_gravado) {
  std::optional<HashLido> h = ler_hash(hash_gravado);
  if (!h) {
    // Ilegível nunca confere, mas custa o mesmo que um hash comum.
    std::optional<HashLido> f = ler_hash(HASH_FICTICIO);
    // The result is dropped; only the time spent matters. HASH_FICTICIO must remain readable by
    // ler_hash, since f is dereferenced directly, and its iteration count must follow
    // ITERACOES_SENHA if that changes, or the two paths would take different times.
    derivar(senha, f->sal, f->iteracoes);
    return false;
  }
  // Salt and iteration count come from the stored hash and not from the current constants, so
  // raising ITERACOES_SENHA does not invalidate passwords already saved.
  return iguais_tempo_constante(derivar(senha, h->sal, h->iteracoes), h->chave_hex);
}

// ---- Usuários ----------------------------------------------------------------------------------------

std::optional<Registro> garantir_admin_inicial(Sessao& instalacao) {
  // Caminho comum (já há usuários) sem trava de escrita: status chama isto a cada pedido.
  if (instalacao.consulta("usuarios").existe()) return std::nullopt;
  const char* senha = std::getenv(VARIAVEL_SENHA_INICIAL);
  // With the variable unset or empty no administrator is created. The caller gets the same empty
  // result as when users already exist, so it can't tell the two cases apart.
  if (senha == nullptr || *senha == '\0') return std::nullopt;
  // A derivação fica fora da transação para não segurar a trava do arquivo por ela.
  std::string hash = gerar_hash_senha(senha);
  // Verificar e inserir dentro de BEGIN IMMEDIATE: um status e um entrar simultâneos, ou o ponto
  // de venda abrindo ao mesmo tempo, não criam dois administradores.
  instalacao.iniciar_escrita();
  // The first check ran without the lock, and another process may have inserted a user during the
  // derivation. The rollback ends the write transaction before returning.
  if (instalacao.consulta("usuarios").existe()) {
    instalacao.rollback();
    return std::nullopt;
  }
  Registro u = instalacao.novo("usuarios");
  u.definir("nome", "Administrador");
  u.definir("login", "admin");
  u.definir("senha_hash", Valor(std::move(hash)));
  // Marks the initial password as provisional; trocar_senha clears the flag.
  u.definir("primeiro_acesso", Valor(true));
  u.definir("suporte", Valor(false));
  u.definir("ativo", Valor(true));
  instalacao.commit();
  return u;
}

namespace {

// The same trimming and lowercasing that usuario_por_login applies to the stored logins. If the
// two differed, a login could be saved and never found again.
std::string normalizar_login(std::string_view login) {
  return texto::minusculas(texto::aparar(login));
}

}  // namespace

// Only the stored side is normalized here, so the login must arrive already trimmed and in lower
// case: a stored " Ana " matches "ana", but asking for "Ana" finds nothing. exceto_id leaves one
// record out of the search, which suits a check for duplicates while that record is being edited.
// If two records match, the lowest id wins.
std::optional<Registro> usuario_por_login(Sessao& instalacao, const std::string& login, int64_t exceto_id) {
  // Comparação em minúsculas Unicode, feita aqui: o lower() do SQLite só conhece ASCII. A
  // tabela de usuários é pequena.
  for (Registro& u : instalacao.consulta("usuarios").ordenar("id").todos())
    if (u.id() != exceto_id && texto::minusculas(texto::aparar(u.texto("login"))) == login) return u;
  return std::nullopt;
}

namespace {

// Falhas recentes por login (aparado e em minúsculas), só na memória do processo: o banco da
// instalação guarda só as duas tabelas dele.
struct FalhasDeLogin {
  // Guards both the map and the clock functions, since definir_relogio_login may replace them
  // while logins are running.
  std::mutex mutex;
  // Times are appended as failures happen, so the front of each queue is the oldest and the
  // expired ones can be dropped from that end.
  std::map<std::string, std::deque<std::chrono::steady_clock::time_point>> por_login;
  // Time and sleep are replaceable functions, so the waiting rule can be exercised without really
  // waiting. The default uses the steady clock, which changes to the system time do not affect.
  detail::RelogioLogin relogio{[] { return std::chrono::steady_clock::now(); },
                               [](std::chrono::milliseconds d) { std::this_thread::sleep_for(d); }};
};
FalhasDeLogin& falhas() {
  static FalhasDeLogin f;
  return f;
}
// Logins diferentes guardados no máximo: quem tenta milhões de nomes não enche a memória.
constexpr size_t LOGINS_GUARDADOS = 4096;

std::chrono::milliseconds espera_do_login(const std::string& login) {
  FalhasDeLogin& f = falhas();
  std::lock_guard<std::mutex> l(f.mutex);
  auto it = f.por_login.find(login);
  if (it == f.por_login.end()) return std::chrono::milliseconds(0);
  const auto agora = f.relogio.agora();
  while (!it->second.empty() && agora - it->second.front() > JANELA_FALHAS) it->second.pop_front();
  const auto n = static_cast<int>(it->second.size());
  // Only failures inside the window are still in the queue here, so old mistakes stop counting by
  // themselves.
  if (n < FALHAS_SEM_ESPERA) return std::chrono::milliseconds(0);
  // The wait doubles with each failure past the limit: n equal to FALHAS_SEM_ESPERA gives 1 times
  // ESPERA_INICIAL, one more gives 2 times, and five more give 32 times. The cap of 5 keeps the
  // shift small however many failures there are, and ESPERA_MAXIMA still limits the result.
  const int dobras = std::min(n - FALHAS_SEM_ESPERA, 5);
  return std::min(ESPERA_MAXIMA, ESPERA_INICIAL * (1 << dobras));
}

void anotar_tentativa(const std::string& login, bool certa) {
  FalhasDeLogin& f = falhas();
  std::lock_guard<std::mutex> l(f.mutex);
  // A correct password erases the history, so the next mistake starts again from zero.
  if (certa) {
    f.por_login.erase(login);
    return;
  }
  if (f.por_login.size() >= LOGINS_GUARDADOS && !f.por_login.count(login)) f.por_login.erase(f.por_login.begin());
  f.por_login[login].push_back(f.relogio.agora());
}

}  // namespace

void detail::definir_relogio_login(RelogioLogin r) {
  // autenticar copies the sleep function under this same mutex, so the exchange can't catch it
  // halfway through the copy.
  std::lock_guard<std::mutex> l(falhas().mutex);
  falhas().relogio = std::move(r);
}

void detail::esquecer_falhas_de_login() {
  std::lock_guard<std::mutex> l(falhas().mutex);
  falhas().por_login.clear();
}

Registro autenticar(Sessao& instalacao, std::string_view login, std::string_view senha) {
  std::string l = normalizar_login(login);
  // Checked before the wait and the count, so a form sent blank is not recorded as a failure. The
  // login is tested after trimming, the password exactly as typed.
  if (l.empty() || senha.empty()) throw AutenticacaoError("Informe login e senha.");
  // A espera vem antes de ler o usuário: existir ou não não muda nada nela.
  if (auto espera = espera_do_login(l); espera.count() > 0) {
    std::function<void(std::chrono::milliseconds)> esperar;
    {
      // The function is copied under the lock and called after the lock is released. Sleeping with
      // the mutex held would make every other login wait for this one.
      std::lock_guard<std::mutex> trava(falhas().mutex);
      esperar = falhas().relogio.esperar;
    }
    esperar(espera);
  }
  std::optional<Registro> u = usuario_por_login(instalacao, l);
  // A senha é conferida mesmo sem usuário (contra um hash fictício) e antes do "inativo".
  bool confere = verificar_senha(senha, u ? u->texto("senha_hash") : std::string(HASH_FICTICIO));
  // Recorded before any exception leaves, so each refusal counts. An inactive user with the right
  // password counts as a success here, though the login is still refused below.
  anotar_tentativa(l, u && confere);
  // One message for an unknown login and a wrong password, so the answer does not tell which it
  // was. The message about an inactive user appears only to someone who gave the right password.
  if (!u || !confere) throw AutenticacaoError("Login ou senha inválidos.");
  if (!u->booleano("ativo"))
    throw AutenticacaoError("Este usuário está inativo. Procure o administrador.");
  u->definir("ultimo_login", Valor(agora_utc()));
  instalacao.commit();
  return *u;
}

Registro trocar_senha(Sessao& instalacao, int64_t usuario_id, std::string_view senha_atual,
                      std::string_view nova) {
  std::optional<Registro> u = instalacao.obter("usuarios", usuario_id);
  if (!u) throw AutenticacaoError("Usuário não encontrado.");
  std::string atual = u->texto("senha_hash");
  // This path does not go through autenticar, so it neither waits nor records a failure.
  if (!verificar_senha(senha_atual, atual)) throw AutenticacaoError("A senha atual está incorreta.");
  // Length is measured on the trimmed text, so spaces at the ends do not help to reach four: "ab
  // " counts as 2 and is refused.
  if (texto::comprimento(texto::aparar(nova)) < 4)
    throw AutenticacaoError("A nova senha deve ter ao menos 4 caracteres.");
  // Compared by deriving the new password with the old salt, since a new hash would differ even
  // for the same password. A successful change therefore costs three derivations: the current
  // password, this check and the new hash.
  if (verificar_senha(nova, atual)) throw AutenticacaoError("A nova senha deve ser diferente da atual.");
  // Gravada como digitada (sem aparar): autenticar compara exatamente o que se digita.
  u->definir("senha_hash", Valor(gerar_hash_senha(nova)));
  u->definir("primeiro_acesso", Valor(false));
  instalacao.commit();
  return *u;
}

Registro autorizar(Sessao& instalacao, Sessao& empresa, std::string_view login,
                   std::string_view senha, std::string_view escopo, std::string_view chave) {
  std::optional<Registro> supervisor;
  try {
    // The supervisor goes through the full login, so the wait after repeated failures applies here
    // as well and ultimo_login is updated even if the permission is refused below. Only
    // AutenticacaoError is converted; other exceptions pass through unchanged.
    supervisor = autenticar(instalacao, login, senha);
  } catch (const AutenticacaoError& e) {
    // Nunca deixar sair como AutenticacaoError: quem recebe isso derrubaria o login do operador.
    throw AutorizacaoRecusadaError(std::string(escopo), std::string(chave), e.what());
  }
  // The group is resolved in the company of the session received: a supervisor with rights in
  // another company does not authorize anything here.
  GrupoResolvido grupo = grupo_do_usuario(empresa, supervisor->id());
  if (!pode(supervisor, escopo, chave, grupo))
    throw AutorizacaoRecusadaError(std::string(escopo), std::string(chave),
                                   supervisor->texto("nome") + " também não tem permissão para " +
                                       rotulo_permissao(chave) + ".");
  return *supervisor;
}

// ---- Cadastro de empresas ---------------------------------------------------------------------

namespace {

// Sessão no banco de uma empresa qualquer do índice (a ativa pelo caminho de sempre).
Sessao sessao_da_empresa(const std::string& cnpj) {
  if (database::empresa_ativa_cnpj() == cnpj) return database::nova_sessao();
  return Sessao(database::Pool::abrir(database::caminho_banco_empresa(cnpj)));
}

// Vínculo sem grupo para cada usuário que ainda não tem vínculo algum na empresa.
void vincular_sem_grupo(Sessao& empresa, const std::vector<int64_t>& usuarios) {
  // The search for a link and its creation share one write transaction, as in definir_grupo. The
  // group is left unset, which resolver reads as total access, so this function grants everything
  // and must receive only users who are meant to have it. Existing links are left as they are.
  empresa.iniciar_escrita();
  for (int64_t id : usuarios) {
    if (vinculo(empresa, id)) continue;
    Registro v = empresa.novo("permissoes_usuario_empresa");
    v.definir("usuario_id", Valor(id));
  }
  empresa.commit();
}

}  // namespace

std::vector<Registro> registrar_empresas(const std::vector<database::DadosEmpresa>& empresas) {
  // Everything up to the call to the database layer records who had access under the old number of
  // companies. It has to be read first: once the second company is listed, a missing link no
  // longer means total access.
  std::vector<Registro> antes = database::listar_empresas();
  std::set<std::string> ativas_antes;
  for (const Registro& e : antes) ativas_antes.insert(e.texto("cnpj"));

  std::vector<int64_t> usuarios;
  {
    Sessao g = database::nova_sessao_global();
    for (const Registro& u : g.consulta("usuarios").ordenar("id").todos()) usuarios.push_back(u.id());
  }
  // Quem tem todas as chaves na empresa ativa agora (com a contagem de agora).
  std::vector<int64_t> totais_na_ativa;
  {
    Sessao e = database::nova_sessao();
    // The count is the one taken before the registration. An unlinked user is included here when
    // at most one company was listed, and left out when there were more.
    for (int64_t id : usuarios)
      if (resolver(e, id, [&] { return antes.size(); }).acesso_total()) totais_na_ativa.push_back(id);
  }
  // Com uma só empresa, quem não tem vínculo nela tem tudo lá; depois do cadastro perderia tudo.
  std::optional<std::string> primeira;
  std::vector<int64_t> sem_vinculo_na_primeira;
  if (antes.size() == 1) {
    primeira = antes.front().texto("cnpj");
    Sessao e = sessao_da_empresa(*primeira);
    for (int64_t id : usuarios)
      if (!vinculo(e, id)) sem_vinculo_na_primeira.push_back(id);
  }

  std::vector<Registro> resultado = database::registrar_empresas(empresas);

  std::vector<Registro> depois = database::listar_empresas();
  if (depois.size() <= 1) return resultado;
  // Suppose A is the only company and the active one, user 1 has no link and user 2 has a group.
  // Registering B links user 1 without a group in both A and B, so total access continues. User 2
  // keeps the group in A and gets nothing in B until someone assigns it.
  for (const Registro& e : depois) {
    std::string cnpj = e.texto("cnpj");
    if (primeira && cnpj == *primeira && !sem_vinculo_na_primeira.empty()) {
      Sessao s = sessao_da_empresa(cnpj);
      vincular_sem_grupo(s, sem_vinculo_na_primeira);
    } else if (!ativas_antes.count(cnpj) && !totais_na_ativa.empty()) {
      Sessao s = sessao_da_empresa(cnpj);
      vincular_sem_grupo(s, totais_na_ativa);
    }
  }
  return resultado;
}

// ---- Conciliação do índice com os vínculos ------------------------------------------------------

namespace {

std::set<int64_t> ids_de_usuarios() {
  std::set<int64_t> r;
  Sessao g = database::nova_sessao_global();
  for (const Registro& u : g.consulta("usuarios").colunas({"id"}).todos()) r.insert(u.id());
  return r;
}

// Sessão no banco de uma empresa do índice; um banco que ainda não existe (empresa posta no
// índice por fora) é criado com o esquema pelo cadastro de empresas, com os dados da linha.
Sessao sessao_preparada(const Registro& indice) {
  const std::string cnpj = indice.texto("cnpj");
  if (!std::filesystem::exists(database::caminho_banco_empresa(cnpj))) {
    database::DadosEmpresa d;
    d.cnpj = cnpj;
    d.razao_social = indice.texto("razao_social");
    d.nome_fantasia = indice.texto_ou_nulo("nome_fantasia");
    d.ativo = indice.booleano("ativo");
    // The qualified call reaches the database layer and not this namespace's registrar_empresas,
    // which would also create links. Here the links are decided afterwards by conciliar_empresas.
    database::registrar_empresas({d});
  }
  return sessao_da_empresa(cnpj);
}

// The set must hold every user of the installation: whoever is missing from it loses the link in
// this company.
void tirar_vinculos_orfaos(Sessao& empresa, const std::set<int64_t>& existentes) {
  empresa.iniciar_escrita();
  for (const Registro& v : empresa.consulta("permissoes_usuario_empresa").todos())
    if (!existentes.count(v.inteiro("usuario_id"))) empresa.excluir(v);
  empresa.commit();
}

}  // namespace

void conciliar_empresas() {
  const std::set<int64_t> usuarios = ids_de_usuarios();
  const std::vector<int64_t> lista(usuarios.begin(), usuarios.end());
  if (!database::empresa_ativa_cnpj()) {
    // O banco padrão antigo serve de empresa enquanto nenhuma está cadastrada.
    Sessao e = database::nova_sessao();
    tirar_vinculos_orfaos(e, usuarios);
  }
  std::vector<Registro> ativas = database::listar_empresas();
  std::vector<Registro> virgens, com_vinculos;
  for (const Registro& indice : ativas) {
    // Um banco que não abre agora (danificado, travado) não impede a partida nem o login das
    // outras empresas: fica para a próxima conciliação, e não conta como empresa sem vínculos.
    try {
      Sessao e = sessao_preparada(indice);
      // Orphans are removed before the company is classified, so one whose links all belonged to
      // deleted users counts as having none.
      tirar_vinculos_orfaos(e, usuarios);
      (e.consulta("permissoes_usuario_empresa").existe() ? com_vinculos : virgens).push_back(indice);
    } catch (const std::exception&) {
      continue;
    }
  }
  // With a single company a missing link already means total access, so there is nothing to
  // create.
  if (ativas.size() <= 1 || virgens.empty()) return;

  // Quem recebe acesso total nas empresas sem vínculo: as mesmas pessoas que registrar_empresas
  // escolheria se o cadastro tivesse passado por ele.
  std::vector<int64_t> totais;
  if (com_vinculos.size() <= 1) {
    if (com_vinculos.empty()) {
      // Nenhuma empresa tinha vínculo: com uma empresa só, todos tinham tudo nela.
      totais = lista;
    } else {
      // A empresa que estava sozinha: quem não tinha vínculo tinha tudo lá, e continua tendo.
      Sessao r = sessao_da_empresa(com_vinculos.front().texto("cnpj"));
      std::vector<int64_t> sem_vinculo;
      for (int64_t id : lista) {
        // The count of 1 reproduces the time when this company was alone: unlinked users resolve
        // to total access, and linked ones to whatever their link says.
        GrupoResolvido g = resolver(r, id, [] { return size_t{1}; });
        if (g.acesso_total()) totais.push_back(id);
        if (!vinculo(r, id)) sem_vinculo.push_back(id);
      }
      // Those without a link need one here too, because with several companies listed the missing
      // link now means no access. This comes after the loop, which still had to see who had none.
      vincular_sem_grupo(r, sem_vinculo);
    }
  } else {
    // With two or more companies already linked, the active one serves as the reference. The count
    // is above 1, so a user without a link there receives nothing in the new companies.
    Sessao a = database::nova_sessao();
    for (int64_t id : lista)
      if (resolver(a, id, [&] { return com_vinculos.size(); }).acesso_total()) totais.push_back(id);
  }
  if (totais.empty()) return;
  for (const Registro& indice : virgens) {
    // Each company has its own try, so one that fails does not keep the others from receiving
    // their links.
    try {
      Sessao v = sessao_da_empresa(indice.texto("cnpj"));
      vincular_sem_grupo(v, totais);
    } catch (const std::exception&) {
      // Travado agora: a próxima conciliação (partida ou login) tenta de novo.
    }
  }
}

void excluir_vinculos(int64_t usuario_id) {
  // The same removal serves each database, with a transaction of its own. There is no transaction
  // across companies, so a failure in one does not undo what was removed in the others.
  auto tirar = [usuario_id](Sessao& e) {
    e.iniciar_escrita();
    for (const Registro& v : e.consulta("permissoes_usuario_empresa").onde("usuario_id", "=", Valor(usuario_id)).todos())
      e.excluir(v);
    e.commit();
  };
  {
    Sessao e = database::nova_sessao();
    // Outside any try: a failure in the active database reaches the caller, while failures in the
    // other companies are tolerated below.
    tirar(e);
  }
  std::vector<Registro> indice;
  {
    Sessao g = database::nova_sessao_global();
    indice = g.consulta("empresas_instaladas").todos();
  }
  for (const Registro& linha : indice) {
    const std::string cnpj = linha.texto("cnpj");
    // The active company was already handled above.
    if (database::empresa_ativa_cnpj() == cnpj) continue;
    try {
      if (!std::filesystem::exists(database::caminho_banco_empresa(cnpj))) continue;
      Sessao e = sessao_da_empresa(cnpj);
      tirar(e);
    } catch (const std::exception&) {
      // Banco fora de alcance agora (travado, disco): a conciliação da próxima abertura limpa.
    }
  }
}

void recusar_exclusao_de_grupo(Sessao& empresa, int64_t grupo_id) {
  const std::set<int64_t> existentes = ids_de_usuarios();
  empresa.iniciar_escrita();
  int64_t membros = 0;
  for (const Registro& v :
       empresa.consulta("permissoes_usuario_empresa").onde("grupo_permissao_id", "=", Valor(grupo_id)).todos()) {
    // Only links of users who still exist hold the group back. Links left by deleted users are
    // removed, since they would block the exclusion without anyone to move to another group.
    if (existentes.count(v.inteiro("usuario_id")))
      ++membros;
    else
      empresa.excluir(v);
  }
  // Committed before the refusal, so the removal of orphans stays even when the exception is
  // thrown. The group itself is not deleted here; returning normally only means that no existing
  // user belongs to it.
  empresa.commit();
  if (membros > 0)
    throw AcessoProtegidoError("Não é possível excluir: há " + std::to_string(membros) +
                               (membros == 1 ? " usuário deste grupo." : " usuários deste grupo.") +
                               " Mude o grupo deles antes.");
}

// ---- Acesso que não se perde ------------------------------------------------------------------------

namespace {

// Must be the same text as in the SISTEMA list. It is the key behind the actions
// "cadastro:usuarios" and "cadastro:grupos_permissao".
constexpr std::string_view CHAVE_GESTAO = "Usuarios";

}  // namespace

// Call this before writing the change, because it compares the access in force now with the one
// described in m. It changes nothing and returns normally when the change may go ahead.
void recusar_perda_de_gestao(Sessao& instalacao, Sessao& empresa, int64_t operador_id,
                             int64_t usuario_id, const MudancaDeAcesso& m) {
  std::optional<Registro> alvo = instalacao.obter("usuarios", usuario_id);
  if (!alvo) return;
  bool restringe = false;
  // Two levels of optional: an empty outer one means the group is not being changed, and an empty
  // inner one means the user is left without a group, which is total access. An id that does not
  // exist counts as no access, just as resolver treats it.
  if (m.grupo) {
    GrupoResolvido novo = AcessoTotal{};
    if (*m.grupo) {
      std::optional<Registro> g = empresa.obter("grupos_permissao", **m.grupo);
      novo = g ? GrupoResolvido(*g) : GrupoResolvido(SEM_ACESSO_CONFIGURADO);
    }
    restringe = !pode(alvo, ESCOPO_VEVAZO, CHAVE_GESTAO, novo);
  }
  if (!m.excluir && !m.desativar && !restringe) return;
  // The rule about oneself comes first and holds even when other administrators exist. If several
  // changes come together, exclusion is reported before deactivation, and deactivation before
  // restriction.
  if (usuario_id == operador_id) {
    if (m.excluir) throw AcessoProtegidoError("Você não pode excluir o seu próprio usuário.");
    if (m.desativar) throw AcessoProtegidoError("Você não pode desativar o seu próprio usuário.");
    throw AcessoProtegidoError(
        "Você não pode tirar de si mesmo o acesso ao cadastro de usuários. Peça a outro administrador.");
  }
  // An inactive user can't log in, so losing that user takes management away from nobody.
  if (!alvo->booleano("ativo")) return;
  // Read once and captured, so testing each user below does not list the companies again.
  const size_t empresas = database::listar_empresas().size();
  auto gere = [&](const Registro& u) {
    return pode(u, ESCOPO_VEVAZO, CHAVE_GESTAO, resolver(empresa, u.id(), [&] { return empresas; }));
  };
  // Whoever does not manage users now has nothing to lose. Past this point the target is an active
  // manager, and one other active manager is enough to allow the change: with users 1 and 2 both
  // managing, 1 may deactivate 2, because 1 remains.
  if (!gere(*alvo)) return;
  for (const Registro& u : instalacao.consulta("usuarios").onde("ativo", "=", Valor(true)).todos())
    if (u.id() != usuario_id && gere(u)) return;
  throw AcessoProtegidoError(
      "Este é o último usuário ativo que pode gerenciar usuários nesta empresa: dê essa permissão a "
      "outro usuário antes de excluí-lo, desativá-lo ou restringi-lo.");
}

}  // namespace usuario_service
}  // namespace quelta
