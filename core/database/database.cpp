// Arquivos de dados, abertura dos bancos, semeadura e troca de empresa.
//
// Estado do processo: `g_empresa` guarda juntos o pool e o CNPJ da empresa ativa num único
// objeto imutável, trocado atomicamente; assim ninguém vê o pool de uma empresa com o CNPJ de
// outra, e uma sessão aberta antes da troca segue no pool que tomou. `g_instalacao` é o pool do
// banco da instalação. Os semeadores são registrados na partida e lidos a cada abertura.
#include "core/database/database.hpp"

#include <pwd.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <mutex>

#include "core/comum/documento.hpp"
#include "core/comum/erros.hpp"
#include "core/comum/texto.hpp"
#include "core/comum/uuid.hpp"
#include "core/database/conexao.hpp"
#include "core/database/esquema.hpp"
#include "core/database/legado.hpp"

namespace quelta::database {

namespace {

struct EmpresaAtiva {
  std::shared_ptr<Pool> pool;
  std::optional<std::string> cnpj;
};

std::atomic<std::shared_ptr<const EmpresaAtiva>> g_empresa;
std::atomic<std::shared_ptr<Pool>> g_instalacao;

std::mutex g_semeadores_mutex;
std::vector<std::pair<std::string, Semeador>> g_semeadores;

// Nome fixo do qual sai o espaço de nomes dos UUIDs do catálogo inicial. Todo terminal usa o
// mesmo, então todos derivam as mesmas identidades para os mesmos códigos de barras.
constexpr std::string_view NOME_ESPACO_CATALOGO = "produtos.quelta";

struct ProdutoInicial {
  const char* codigo_barras;
  const char* descricao;
  const char* preco;
  const char* unidade;
};

constexpr ProdutoInicial CATALOGO_INICIAL[] = {
    {"7891000315507", "Leite integral 1L", "5.49", "UN"},
    {"2000000000019", "Pao frances kg", "16.90", "KG"},
    {"7891910000197", "Cafe torrado 500g", "18.90", "UN"},
    {"7894900011517", "Refrigerante cola 2L", "9.99", "UN"},
    {"7891991010856", "Arroz branco 5kg", "27.50", "UN"},
    {"7896004001647", "Feijao carioca 1kg", "8.75", "UN"},
};

std::string exigir_cnpj(std::string_view cnpj) {
  // O CNPJ vira nome de arquivo: só os 14 caracteres da forma (dígitos, ou no alfanumérico
  // letras maiúsculas e dígitos), nada de separadores, barras ou "..".
  if (!documento::forma_cnpj(cnpj))
    throw ValorInvalidoError("CNPJ inválido: informe os 14 dígitos, sem pontos, barra ou traço.");
  return std::string(cnpj);
}

// A pasta de dados guarda hashes de senha e segredos que o ponto de venda precisa ler em claro:
// só o dono a abre (0700). Uma pasta criada antes com 0755 é apertada aqui, na primeira consulta
// da partida. As pastas acima dela (a do usuário) não são nossas e ficam como estão.
std::filesystem::path criar_pasta(const std::filesystem::path& p) {
  namespace fs = std::filesystem;
  fs::create_directories(p);
  std::error_code ec;
  const fs::perms atuais = fs::status(p, ec).permissions();
  if (!ec && (atuais & (fs::perms::group_all | fs::perms::others_all)) != fs::perms::none)
    fs::permissions(p, fs::perms::owner_all, fs::perm_options::replace, ec);
  return p;
}

void publicar_empresa(std::shared_ptr<Pool> pool, std::optional<std::string> cnpj) {
  auto novo = std::make_shared<const EmpresaAtiva>(EmpresaAtiva{std::move(pool), std::move(cnpj)});
  g_empresa.store(std::move(novo));
}

// Catálogo inicial: a verificação e as inserções na mesma transação de escrita, para que dois
// processos abrindo uma pasta nova ao mesmo tempo semeiem seis produtos e não doze.
void semear_catalogo(Sessao& s) {
  s.iniciar_escrita();
  if (s.consulta("produtos").existe()) {  // qualquer linha, ativa ou não
    s.commit();
    return;
  }
  const std::string espaco = espaco_uuid_catalogo();
  for (const ProdutoInicial& p : CATALOGO_INICIAL) {
    Registro r = s.novo("produtos");
    r.definir("codigo_barras", p.codigo_barras);
    r.definir("descricao", p.descricao);
    r.definir("preco", Decimal::de_texto(p.preco));
    r.definir("unidade", p.unidade);
    r.definir("uuid", uuid_v5(espaco, p.codigo_barras));
  }
  s.commit();
}

// Abre o arquivo de uma empresa até o ponto de poder publicá-lo: pool, esquema e semeadura.
// Nada é publicado aqui; uma falha deixa tudo como estava.
std::shared_ptr<Pool> abrir_empresa(const std::filesystem::path& caminho) {
  auto pool = Pool::abrir(caminho);
  std::vector<std::string> nomes;
  if (g_instalacao.load()) {
    for (const modelos::Tabela& t : modelos::catalogo())
      if (!modelos::tabela_global(t.nome)) nomes.push_back(t.nome);
  }  // sem o banco da instalação aberto, o da empresa recebe todas as tabelas
  preparar_esquema(*pool, nomes);
  {
    Sessao s(pool);
    semear_catalogo(s);
  }
  std::vector<std::pair<std::string, Semeador>> semeadores;
  {
    std::lock_guard<std::mutex> l(g_semeadores_mutex);
    semeadores = g_semeadores;
  }
  for (auto& [nome, semear] : semeadores) {
    Sessao s(pool);
    semear(s);
  }
  return pool;
}

void atribuir_opcional(Registro& r, const char* coluna, const std::optional<std::string>& v) {
  if (v && !texto::aparar(*v).empty()) r.definir(coluna, Valor(*v));
  else r.definir(coluna, Valor(Nulo{}));
}

}  // namespace

std::filesystem::path diretorio_dados() {
  std::filesystem::path raiz;
  const char* local = std::getenv("LOCALAPPDATA");
  if (local && *local) {
    raiz = local;
  } else {
    const char* home = std::getenv("HOME");
    if (home && *home) raiz = home;
    else if (const passwd* pw = getpwuid(getuid())) raiz = pw->pw_dir;
    else raiz = ".";
  }
  return criar_pasta(raiz / "QueltaPDV");
}

std::filesystem::path diretorio_empresas() { return criar_pasta(diretorio_dados() / "empresas"); }

std::filesystem::path caminho_banco_empresa(std::string_view cnpj) {
  std::string c = exigir_cnpj(cnpj);
  return diretorio_empresas() / (c + ".db");
}

std::filesystem::path caminho_banco_instalacao() { return diretorio_dados() / "quelta_instalacao.db"; }
std::filesystem::path caminho_banco_legado() { return diretorio_dados() / "quelta_pdv.db"; }

std::string espaco_uuid_catalogo() { return uuid_v5(UUID_NAMESPACE_DNS, NOME_ESPACO_CATALOGO); }

void inicializar_global(std::optional<std::filesystem::path> caminho) {
  auto pool = Pool::abrir(caminho ? *caminho : caminho_banco_instalacao());
  preparar_esquema(*pool, modelos::tabelas_globais());
  g_instalacao.store(pool);
  migrar_instalacao_legada();
}

void inicializar(std::optional<std::filesystem::path> caminho) {
  auto pool = abrir_empresa(caminho ? *caminho : caminho_banco_legado());
  publicar_empresa(std::move(pool), std::nullopt);
}

void inicializar_instalacao() {
  inicializar_global();
  std::vector<Registro> empresas = listar_empresas();
  if (empresas.empty()) {
    inicializar();
  } else {
    selecionar_empresa(empresas.front().texto("cnpj"));
  }
}

Sessao nova_sessao() {
  auto atual = g_empresa.load();
  if (!atual || !atual->pool)
    throw ErroInterno("Banco de dados não inicializado: nenhum banco de empresa foi aberto.");
  return Sessao(atual->pool);
}

Sessao nova_sessao_global() {
  auto pool = g_instalacao.load();
  if (!pool) return nova_sessao();
  return Sessao(std::move(pool));
}

void selecionar_empresa(std::string_view cnpj) {
  std::string c = exigir_cnpj(cnpj);
  auto pool = abrir_empresa(caminho_banco_empresa(c));
  // Pool e CNPJ publicados juntos e só depois de esquema e semeadura terem dado certo.
  publicar_empresa(std::move(pool), c);
}

std::optional<std::string> empresa_ativa_cnpj() {
  auto atual = g_empresa.load();
  if (!atual) return std::nullopt;
  return atual->cnpj;
}

std::vector<Registro> listar_empresas() {
  Sessao s = nova_sessao_global();
  return s.consulta("empresas_instaladas").onde("ativo", "=", true).ordenar("razao_social").todos();
}

std::vector<Registro> registrar_empresas(const std::vector<DadosEmpresa>& empresas) {
  // Tudo conferido antes de gravar: um item ruim não deixa nada pela metade.
  for (const DadosEmpresa& e : empresas) {
    exigir_cnpj(e.cnpj);
    if (texto::aparar(e.razao_social).empty())
      throw ValorInvalidoError("Informe a razão social da empresa " + e.cnpj + ".");
  }
  std::vector<Registro> indice;
  {
    Sessao s = nova_sessao_global();
    s.iniciar_escrita();
    for (const DadosEmpresa& e : empresas) {
      std::optional<Registro> r = s.consulta("empresas_instaladas").onde("cnpj", "=", e.cnpj).primeiro();
      if (!r) {
        r = s.novo("empresas_instaladas");
        r->definir("cnpj", e.cnpj);
        r->definir("arquivo_banco", e.cnpj + ".db");
      }
      r->definir("razao_social", e.razao_social);
      atribuir_opcional(*r, "nome_fantasia", e.nome_fantasia);
      r->definir("ativo", e.ativo.value_or(true));
      indice.push_back(*r);
    }
    s.commit();
  }

  auto anterior = g_empresa.load();
  try {
    for (const DadosEmpresa& e : empresas) {
      selecionar_empresa(e.cnpj);
      Sessao s = nova_sessao();
      s.iniciar_escrita();
      std::optional<Registro> r = s.consulta("empresas").ordenar("id").primeiro();
      if (!r) r = s.novo("empresas");
      r->definir("razao_social", e.razao_social);
      atribuir_opcional(*r, "nome_fantasia", e.nome_fantasia);
      r->definir("cnpj", e.cnpj);
      atribuir_opcional(*r, "inscricao_estadual", e.inscricao_estadual);
      atribuir_opcional(*r, "inscricao_municipal", e.inscricao_municipal);
      s.commit();
    }
  } catch (...) {
    // Falha no meio: a empresa que estava ativa volta, seja ela qual for.
    g_empresa.store(anterior);
    throw;
  }
  // Uma empresa estava ativa: volta a ser (o mesmo pool, já preparado). Se o banco padrão legado
  // servia, fica a empresa do último item.
  if (anterior && anterior->cnpj) g_empresa.store(anterior);
  return indice;
}

void registrar_semeador(std::string nome, Semeador semeador) {
  std::lock_guard<std::mutex> l(g_semeadores_mutex);
  for (auto& [n, s] : g_semeadores)
    if (n == nome) {
      s = std::move(semeador);
      return;
    }
  g_semeadores.emplace_back(std::move(nome), std::move(semeador));
}

void encerrar() {
  auto empresa = g_empresa.exchange(nullptr);
  auto instalacao = g_instalacao.exchange(nullptr);
  if (empresa && empresa->pool) empresa->pool->fechar();
  if (instalacao) instalacao->fechar();
}

}  // namespace quelta::database
