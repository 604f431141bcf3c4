// Serviço de usuários: hash interoperável (julgado pelo hashlib do Python), autenticação, troca de
// senha, administrador inicial sob concorrência, a regra de acesso em uma tabela, a autorização
// do supervisor e o cadastro da segunda empresa sem perder os vínculos.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <regex>
#include <thread>

#include "core/comum/erros.hpp"
#include "core/comum/texto.hpp"
#include "core/services/cadastros/cadastro_service.hpp"
#include "core/services/usuarios/usuario_service.hpp"
#include "tests/api/apoio_acesso.hpp"

namespace {

using namespace quelta;
namespace us = quelta::usuario_service;
using database::Registro;
using database::Sessao;

std::string python(const std::string& codigo) {
  int st = 0;
  std::string s = apoio::executar("/usr/bin/python3 -c " + apoio::aspas_shell(codigo) + " 2>&1", &st);
  EXPECT_EQ(st, 0) << s;
  while (!s.empty() && s.back() == '\n') s.pop_back();
  return s;
}

template <class F>
std::string mensagem_de(F&& f) {
  try {
    f();
  } catch (const std::exception& e) {
    return e.what();
  }
  return "(nenhum erro)";
}

// ---- Hash --------------------------------------------------------------------------------------

TEST(HashSenha, FormatoConfereComPbkdf2DoPython) {
  // Senha com acentos e espaços: a codificação é UTF-8 e nada é aparado.
  const std::string senha = " Sênha çom ação ";
  std::string h = us::gerar_hash_senha(senha);
  ASSERT_EQ(h.size(), 118u);
  std::smatch m;
  ASSERT_TRUE(std::regex_match(h, m, std::regex("pbkdf2_sha256\\$200000\\$([0-9a-f]{32})\\$([0-9a-f]{64})")))
      << h;
  std::string esperado = python("import hashlib,sys; print(hashlib.pbkdf2_hmac('sha256', " +
                                std::string("' Sênha çom ação '.encode('utf-8'), bytes.fromhex('") +
                                m[1].str() + "'), 200000).hex())");
  EXPECT_EQ(m[2].str(), esperado);
  EXPECT_NE(us::gerar_hash_senha(senha), h) << "o sal tem de mudar a cada hash";

  // No sentido contrário: um hash feito pelo Python, com outra contagem, confere aqui.
  std::string do_python = python(
      "import hashlib; s=bytes(range(16)); "
      "print('pbkdf2_sha256$1000$'+s.hex()+'$'+hashlib.pbkdf2_hmac('sha256', b'abc123', s, 1000).hex())");
  EXPECT_TRUE(us::verificar_senha("abc123", do_python));
  EXPECT_FALSE(us::verificar_senha("abc124", do_python));
  EXPECT_FALSE(us::verificar_senha("abc123 ", do_python));
}

TEST(HashSenha, HashIlegivelOuAdulteradoNuncaConfereECustaUmaDerivacao) {
  std::string bom = us::gerar_hash_senha("segredo");
  std::string sal = bom.substr(21, 32), chave = bom.substr(54);
  const std::string casos[] = {
      "",
      "pbkdf2_sha256$200000$" + sal,                       // três partes
      "pbkdf2_sha256$200000$" + sal + "$" + chave + "$x",  // cinco partes
      "pbkdf2_sha1$200000$" + sal + "$" + chave,           // outro algoritmo
      "pbkdf2_sha256$abc$" + sal + "$" + chave,            // contagem ilegível
      "pbkdf2_sha256$-5$" + sal + "$" + chave,
      "pbkdf2_sha256$0$" + sal + "$" + chave,
      "pbkdf2_sha256$200000$zz" + sal.substr(2) + "$" + chave,  // sal não hexadecimal
      "pbkdf2_sha256$200000$" + sal.substr(1) + "$" + chave,    // sal de tamanho ímpar
      // Contagens adulteradas: se fossem honradas, o login travaria por minutos ou horas.
      "pbkdf2_sha256$2000000000$" + sal + "$" + chave,
      "pbkdf2_sha256$999999999999999$" + sal + "$" + chave,
  };
  for (const std::string& h : casos) {
    uint64_t antes = us::detail::derivacoes_feitas();
    EXPECT_FALSE(us::verificar_senha("segredo", h)) << h;
    EXPECT_EQ(us::detail::derivacoes_feitas() - antes, 1u) << h;
  }
  EXPECT_TRUE(us::verificar_senha("segredo", bom));
}

// A contagem lida do hash gravado tem teto: uma contagem adulterada não chega à derivação (se
// chegasse, o login ficaria minutos ou horas calculando, e este teste nem terminaria a tempo).
TEST(HashSenha, ContagemDeIteracoesTemTeto) {
  const std::string sal(32, 'a'), chave(64, 'b');
  const std::pair<std::string, std::optional<int>> casos[] = {
      {"200000", 200000},
      {"1", 1},
      {std::to_string(us::ITERACOES_MAXIMAS), static_cast<int>(us::ITERACOES_MAXIMAS)},
      {std::to_string(us::ITERACOES_MAXIMAS + 1), std::nullopt},
      {"2147483647", std::nullopt},
      {"4294967496", std::nullopt},  // passaria por 200 num int de 32 bits
      {"99999999999", std::nullopt},
      {"0", std::nullopt},
  };
  for (const auto& [n, esperado] : casos)
    EXPECT_EQ(us::detail::iteracoes_aceitas("pbkdf2_sha256$" + n + "$" + sal + "$" + chave), esperado) << n;
}

TEST(HashSenha, ComparacaoEmTempoConstante) {
  EXPECT_TRUE(us::iguais_tempo_constante("abcd", "abcd"));
  EXPECT_TRUE(us::iguais_tempo_constante("", ""));
  EXPECT_FALSE(us::iguais_tempo_constante("abcd", "abce"));
  EXPECT_FALSE(us::iguais_tempo_constante("abcd", "abc"));
}

// ---- Catálogo --------------------------------------------------------------------------------------

// O que cada ação montada pela ponte exige é conferido em tests/api (a tabela inteira, operador
// sem a chave X recusado na operação Y); aqui, a coerência interna dos dados.
TEST(Catalogo, ChavesAcoesERotulos) {
  EXPECT_TRUE(us::chaves_do_escopo("outro").empty());
  EXPECT_TRUE(us::chaves_do_escopo("pdv").count("CancelarCupom"));
  EXPECT_FALSE(us::chaves_do_escopo("vevazo").count("CancelarCupom"));

  // Toda ação guarda uma chave que existe no escopo vevazo; nenhuma ação aparece duas vezes.
  std::set<std::string> chaves = us::chaves_do_escopo("vevazo"), acoes, usadas;
  for (const us::AcaoVevazo& a : us::ACOES_VEVAZO) {
    EXPECT_TRUE(chaves.count(std::string(a.chave))) << a.acao;
    EXPECT_TRUE(acoes.insert(std::string(a.acao)).second) << a.acao;
    usadas.insert(std::string(a.chave));
  }
  // Uma ação livre de propósito não pode estar também no mapa.
  for (std::string_view livre : us::acoes_livres()) EXPECT_FALSE(acoes.count(std::string(livre))) << livre;
  for (const std::string& c : chaves) {
    if (!usadas.count(c)) {
      EXPECT_THAT(c, testing::AnyOf("Renegociacoes", "SpedFiscal"));
    }
  }
  EXPECT_EQ(us::chave_da_acao("parcelas:pagar"), "ContasPagar");
  EXPECT_EQ(us::chave_da_acao("cadastro:tipos_ordem_servico"), std::nullopt);
  EXPECT_EQ(us::chave_da_acao("documento:titulos"), std::nullopt);
  // As ações compostas apontam só para ações do mapa.
  for (const us::AcaoComposta& a : us::ACOES_COMPOSTAS)
    for (std::string_view alt : a.alternativas) EXPECT_TRUE(us::chave_da_acao(alt)) << alt;

  const std::pair<const char*, const char*> rotulos[] = {
      {"CancelarCupom", "Cancelar Cupom"}, {"NfeSaida", "Nfe Saida"},
      {"RelCurvaAbc", "Rel Curva Abc"},   {"LeituraX", "Leitura X"},
      {"Cte", "Cte"},                     {"ABCDef", "ABCDef"}};
  for (auto [chave, rotulo] : rotulos) EXPECT_EQ(us::rotulo_permissao(chave), rotulo);
  EXPECT_STREQ(PermissaoNegadaError("pdv", "CancelarCupom").what(), "Sem permissão para Cancelar Cupom.");
}

// ---- Com banco ---------------------------------------------------------------------------------------

class Usuarios : public apoio_acesso::Instalacao {};

TEST_F(Usuarios, AdministradorInicialUmaVezSoESemSenhaEmClaro) {
  {
    Sessao g = database::nova_sessao_global();
    std::optional<Registro> admin = us::garantir_admin_inicial(g);
    ASSERT_TRUE(admin);
    EXPECT_EQ(admin->texto("login"), "admin");
    EXPECT_EQ(admin->texto("nome"), "Administrador");
    EXPECT_TRUE(admin->booleano("primeiro_acesso"));
    EXPECT_TRUE(us::verificar_senha(apoio_acesso::SENHA_INICIAL, admin->texto("senha_hash")));
    EXPECT_FALSE(us::garantir_admin_inicial(g));
  }
  EXPECT_EQ(sqlite(banco_instalacao(), "SELECT count(*) FROM usuarios"), "1");
  // A senha inicial não fica em lugar nenhum do arquivo.
  EXPECT_EQ(sqlite(banco_instalacao(), std::string("SELECT count(*) FROM usuarios WHERE senha_hash LIKE '%") +
                                           apoio_acesso::SENHA_INICIAL + "%'"),
            "0");
}

TEST_F(Usuarios, SemSenhaInicialNinguemECriado) {
  unsetenv(us::VARIAVEL_SENHA_INICIAL);
  Sessao g = database::nova_sessao_global();
  EXPECT_FALSE(us::garantir_admin_inicial(g));
  setenv(us::VARIAVEL_SENHA_INICIAL, "", 1);
  EXPECT_FALSE(us::garantir_admin_inicial(g));
  EXPECT_EQ(sqlite(banco_instalacao(), "SELECT count(*) FROM usuarios"), "0");
  EXPECT_EQ(mensagem_de([&] { us::autenticar(g, "admin", ""); }), "Informe login e senha.");
}

TEST_F(Usuarios, AdministradorInicialSobConcorrencia) {
  // Cada thread com a sua conexão, como status e entrar simultâneos ou o ponto de venda abrindo
  // junto: só uma inserção pode vencer.
  std::vector<std::thread> ts;
  std::atomic<int> criados{0};
  for (int i = 0; i < 8; ++i)
    ts.emplace_back([&] {
      Sessao g = database::nova_sessao_global();
      if (us::garantir_admin_inicial(g)) ++criados;
    });
  for (auto& t : ts) t.join();
  EXPECT_EQ(criados.load(), 1);
  EXPECT_EQ(sqlite(banco_instalacao(), "SELECT count(*) FROM usuarios"), "1");
}

TEST_F(Usuarios, Autenticacao) {
  {
    Sessao g = database::nova_sessao_global();
    ASSERT_TRUE(us::garantir_admin_inicial(g));
  }
  int64_t ana = criar_usuario("Ana", "ana", "ana-senha");
  criar_usuario("Beto", "beto", "beto-senha", /*ativo=*/false);
  struct Caso {
    const char* login;
    std::string senha;
    const char* resultado;  // login encontrado, ou a mensagem
  };
  const Caso casos[] = {
      {"  ADMIN ", apoio_acesso::SENHA_INICIAL, "admin"},
      {"ana", "ana-senha", "ana"},
      {"ana", " ana-senha", "Login ou senha inválidos."},  // a senha não é aparada
      {"ana", "errada", "Login ou senha inválidos."},
      {"ninguem", "qualquer", "Login ou senha inválidos."},
      {"beto", "errada", "Login ou senha inválidos."},
      {"beto", "beto-senha", "Este usuário está inativo. Procure o administrador."},
      {"   ", "x", "Informe login e senha."},
      {"ana", "", "Informe login e senha."},
  };
  for (const Caso& c : casos) {
    Sessao g = database::nova_sessao_global();
    std::string obtido;
    try {
      obtido = us::autenticar(g, c.login, c.senha).texto("login");
    } catch (const AutenticacaoError& e) {
      obtido = e.what();
    }
    EXPECT_EQ(obtido, c.resultado) << c.login << " / " << c.senha;
  }
  Sessao g = database::nova_sessao_global();
  EXPECT_TRUE(g.obter("usuarios", ana)->instante("ultimo_login"));

  // Login desconhecido custa a mesma derivação que um verdadeiro: o tempo não diz quem existe.
  uint64_t antes = us::detail::derivacoes_feitas();
  EXPECT_THROW(us::autenticar(g, "nao_existe", "x"), AutenticacaoError);
  EXPECT_EQ(us::detail::derivacoes_feitas() - antes, 1u);
  antes = us::detail::derivacoes_feitas();
  EXPECT_THROW(us::autenticar(g, "ana", "x"), AutenticacaoError);
  EXPECT_EQ(us::detail::derivacoes_feitas() - antes, 1u);
}

TEST_F(Usuarios, TrocaDeSenha) {
  int64_t id = criar_usuario("Ana", "ana", "atual");
  struct Caso {
    int64_t id;
    const char* atual;
    const char* nova;
    const char* mensagem;
  };
  const Caso recusas[] = {
      {id + 100, "atual", "nova-senha", "Usuário não encontrado."},
      {id, "errada", "nova-senha", "A senha atual está incorreta."},
      {id, "", "nova-senha", "A senha atual está incorreta."},
      {id, "atual", "abc", "A nova senha deve ter ao menos 4 caracteres."},
      {id, "atual", "  ab  ", "A nova senha deve ter ao menos 4 caracteres."},
      // "atual" tem 5 caracteres; igual à senha de agora é recusada como repetida.
      {id, "atual", "atual", "A nova senha deve ser diferente da atual."},
  };
  for (const Caso& c : recusas) {
    Sessao g = database::nova_sessao_global();
    EXPECT_EQ(mensagem_de([&] { us::trocar_senha(g, c.id, c.atual, c.nova); }), c.mensagem) << c.nova;
  }
  Sessao g = database::nova_sessao_global();
  Registro u = us::trocar_senha(g, id, "atual", " nova ");
  EXPECT_FALSE(u.booleano("primeiro_acesso"));
  Sessao g2 = database::nova_sessao_global();
  EXPECT_FALSE(g2.obter("usuarios", id)->booleano("primeiro_acesso"));
  EXPECT_EQ(us::autenticar(g2, "ana", " nova ").id(), id);  // guardada com os espaços
  EXPECT_THROW(us::autenticar(g2, "ana", "nova"), AutenticacaoError);
}

// A regra de acesso numa tabela: estado do vínculo x empresas ativas x escopo.
TEST_F(Usuarios, RegraDeAcesso) {
  database::registrar_empresas({empresa("11111111000111", "Alfa")});
  database::selecionar_empresa("11111111000111");
  int64_t u = criar_usuario("Ana", "ana", "senha1");
  int64_t grupo = criar_grupo("Caixa", " Clientes , ,Produtos ", "Sangria,CancelarCupom");
  int64_t grupo_apagado = criar_grupo("Velho", "Clientes");
  {
    Sessao e = database::nova_sessao();
    e.excluir(*e.obter("grupos_permissao", grupo_apagado));
    e.commit();
  }
  enum Vinculo { Nenhum, SemGrupo, ComGrupo, GrupoApagado };
  const std::set<std::string> todas_v = us::chaves_do_escopo("vevazo"), todas_p = us::chaves_do_escopo("pdv");
  const std::set<std::string> g_v{"Clientes", "Produtos"}, g_p{"CancelarCupom", "Sangria"}, nada;
  struct Caso {
    Vinculo vinculo;
    int empresas;
    const char* escopo;
    std::set<std::string> chaves;
    const char* rotulo_grupo;
  };
  const Caso casos[] = {
      {Nenhum, 1, "vevazo", todas_v, "Acesso total"},
      {Nenhum, 1, "pdv", todas_p, "Acesso total"},
      {Nenhum, 2, "vevazo", nada, "Sem acesso configurado nesta empresa"},
      {Nenhum, 2, "pdv", nada, "Sem acesso configurado nesta empresa"},
      {SemGrupo, 1, "vevazo", todas_v, "Acesso total"},
      {SemGrupo, 2, "vevazo", todas_v, "Acesso total"},
      {SemGrupo, 2, "pdv", todas_p, "Acesso total"},
      {ComGrupo, 1, "vevazo", g_v, "Caixa"},
      {ComGrupo, 2, "vevazo", g_v, "Caixa"},
      {ComGrupo, 2, "pdv", g_p, "Caixa"},
      {GrupoApagado, 1, "vevazo", nada, "Sem acesso configurado nesta empresa"},
      {GrupoApagado, 2, "pdv", nada, "Sem acesso configurado nesta empresa"},
  };
  for (const Caso& c : casos) {
    // Número de empresas ativas: a segunda entra ou sai do índice (o índice é o que conta).
    database::registrar_empresas({empresa("22222222000122", "Beta", c.empresas == 2)});
    database::selecionar_empresa("11111111000111");
    {
      Sessao e = database::nova_sessao();
      e.executar("DELETE FROM permissoes_usuario_empresa");
      e.commit();
    }
    if (c.vinculo == SemGrupo) vincular(u, std::nullopt);
    if (c.vinculo == ComGrupo) vincular(u, grupo);
    if (c.vinculo == GrupoApagado) vincular(u, grupo_apagado);
    Sessao e = database::nova_sessao();
    Sessao g = database::nova_sessao_global();
    std::optional<Registro> usuario = g.obter("usuarios", u);
    us::GrupoResolvido r = us::grupo_do_usuario(e, u);
    std::string quando = std::to_string(c.vinculo) + "/" + std::to_string(c.empresas) + "/" + c.escopo;
    EXPECT_EQ(us::permissoes(usuario, c.escopo, r), c.chaves) << quando;
    EXPECT_EQ(us::resumo(usuario, c.escopo, r)["grupo"], c.rotulo_grupo) << quando;
    EXPECT_EQ(us::pode(usuario, c.escopo, "Clientes", r), c.chaves.count("Clientes") > 0) << quando;
    // Sem usuário, nada, qualquer que seja o grupo.
    EXPECT_TRUE(us::permissoes(std::nullopt, c.escopo, r).empty());
  }
}

TEST_F(Usuarios, GrupoDaAsAcoesPermitidasEExigirRecusa) {
  int64_t u = criar_usuario("Ana", "ana", "senha1");
  vincular(u, criar_grupo("Vendas", " Clientes , ,Produtos "));
  Sessao e = database::nova_sessao();
  Sessao g = database::nova_sessao_global();
  std::optional<Registro> usuario = g.obter("usuarios", u);
  us::GrupoResolvido r = us::grupo_do_usuario(e, u);
  EXPECT_EQ(us::acoes_permitidas(usuario, r),
            (std::vector<std::string>{"cadastro:produtos", "cadastro:servicos", "pessoas:cliente"}));
  try {
    us::exigir(usuario, "vevazo", "ContasPagar", r);
    FAIL() << "devia recusar";
  } catch (const PermissaoNegadaError& e) {
    EXPECT_STREQ(e.what(), "Sem permissão para Contas Pagar.");
    EXPECT_EQ(e.escopo(), "vevazo");
    EXPECT_EQ(e.chave(), "ContasPagar");
  }
  Json resumo = us::resumo(usuario, "vevazo", r);
  EXPECT_EQ(resumo.dump(),
            "{\"autenticado\":true,\"id\":" + std::to_string(u) +
                ",\"nome\":\"Ana\",\"login\":\"ana\",\"grupo\":\"Vendas\",\"primeiro_acesso\":false,"
                "\"permissoes\":[\"Clientes\",\"Produtos\"]}");
  EXPECT_EQ(us::resumo(std::nullopt, "vevazo", r).dump(), "{\"autenticado\":false,\"permissoes\":[]}");
}

TEST_F(Usuarios, AutorizacaoDoSupervisor) {
  int64_t sup = criar_usuario("Carla", "carla", "sup-senha");
  int64_t chefe = criar_usuario("Dora", "dora", "chefe-senha");
  vincular(sup, criar_grupo("Operador", "", "Sangria"));
  vincular(chefe, criar_grupo("Gerente", "", "CancelarCupom"));
  struct Caso {
    const char* login;
    const char* senha;
    const char* resultado;
  };
  const Caso casos[] = {
      {"dora", "chefe-senha", "dora"},
      {"carla", "sup-senha", "Carla também não tem permissão para Cancelar Cupom."},
      {"dora", "errada", "Login ou senha inválidos."},
      {"", "", "Informe login e senha."},
  };
  for (const Caso& c : casos) {
    Sessao g = database::nova_sessao_global();
    Sessao e = database::nova_sessao();
    std::string obtido;
    try {
      obtido = us::autorizar(g, e, c.login, c.senha, "pdv", "CancelarCupom").texto("login");
    } catch (const AutorizacaoRecusadaError& x) {
      obtido = x.what();
      EXPECT_EQ(x.chave(), "CancelarCupom");
      EXPECT_EQ(x.escopo(), "pdv");
    }
    // Nenhuma recusa pode sair como AutenticacaoError (isso derrubaria o login do operador).
    EXPECT_EQ(obtido, c.resultado) << c.login;
  }
}

// Cadastrar a segunda empresa não pode deixar ninguém sem chave: quem tinha tudo continua com
// tudo nas duas; o restrito não ganha nada.
TEST_F(Usuarios, SegundaEmpresaMantemQuemTinhaTudo) {
  us::registrar_empresas({empresa("11111111000111", "Alfa")});
  database::selecionar_empresa("11111111000111");
  {
    Sessao g = database::nova_sessao_global();
    us::garantir_admin_inicial(g);
  }
  int64_t admin = 1;
  int64_t dono = criar_usuario("Dono", "dono", "senha1");
  int64_t restrito = criar_usuario("Rita", "rita", "senha1");
  vincular(dono, std::nullopt);  // acesso total explícito em Alfa
  int64_t caixa = criar_grupo("Caixa", "Clientes");
  vincular(restrito, caixa);

  us::registrar_empresas({empresa("22222222000122", "Beta"), empresa("33333333000133", "Gama")});
  EXPECT_EQ(database::empresa_ativa_cnpj(), "11111111000111");
  for (const char* cnpj : {"11111111000111", "22222222000122", "33333333000133"}) {
    database::selecionar_empresa(cnpj);
    Sessao e = database::nova_sessao();
    EXPECT_TRUE(us::grupo_do_usuario(e, admin).acesso_total()) << cnpj;
    EXPECT_TRUE(us::grupo_do_usuario(e, dono).acesso_total()) << cnpj;
    us::GrupoResolvido r = us::grupo_do_usuario(e, restrito);
    if (std::string(cnpj) == "11111111000111") {
      ASSERT_NE(r.grupo(), nullptr);
      EXPECT_EQ(r.grupo()->id(), caixa);
    } else {
      EXPECT_TRUE(r.sem_acesso()) << cnpj;
    }
  }
  // Em Alfa o vínculo do administrador ficou explícito (sem grupo); o do restrito não mudou.
  EXPECT_EQ(sqlite(pasta() / "empresas" / "11111111000111.db",
                   "SELECT usuario_id || ':' || ifnull(grupo_permissao_id, '-') FROM "
                   "permissoes_usuario_empresa ORDER BY usuario_id"),
            "1:-\n2:-\n3:" + std::to_string(caixa));
}

TEST_F(Usuarios, DuasEmpresasDeUmaVezAPartirDoBancoPadrao) {
  {
    Sessao g = database::nova_sessao_global();
    us::garantir_admin_inicial(g);
  }
  int64_t restrito = criar_usuario("Rita", "rita", "senha1");
  vincular(restrito, criar_grupo("Caixa", "Clientes"));
  us::registrar_empresas({empresa("11111111000111", "Alfa"), empresa("22222222000122", "Beta")});
  for (const char* cnpj : {"11111111000111", "22222222000122"}) {
    database::selecionar_empresa(cnpj);
    Sessao e = database::nova_sessao();
    EXPECT_TRUE(us::grupo_do_usuario(e, 1).acesso_total()) << cnpj;
    EXPECT_TRUE(us::grupo_do_usuario(e, restrito).sem_acesso()) << cnpj;
  }
}

// Logins gravados com maiúsculas (arquivos antigos, o outro programa): entram digitados em
// minúsculas e contam como repetidos no cadastro.
TEST_F(Usuarios, LoginGravadoComMaiusculasEntraEContaComoRepetido) {
  const char* gravados[] = {"JOSÉ", "Maria", " ÁUREA "};
  for (const char* l : gravados) criar_usuario("Alguém", l, "senha-boa");
  const std::pair<const char*, const char*> casos[] = {
      {"josé", "josé"}, {"JOSÉ", "josé"}, {"maria", "maria"}, {"  MARIA", "maria"}, {"áurea", "áurea"}};
  for (auto [digitado, normalizado] : casos) {
    Sessao g = database::nova_sessao_global();
    std::string obtido;
    try {
      obtido = texto::minusculas(texto::aparar(us::autenticar(g, digitado, "senha-boa").texto("login")));
    } catch (const AutenticacaoError& e) {
      obtido = e.what();
    }
    EXPECT_EQ(obtido, normalizado) << digitado;
    Sessao g2 = database::nova_sessao_global();
    std::string erro;
    try {
      cadastro::salvar(g2, cadastro::obter_cadastro("usuarios"),
                       Json{{"nome", "Outro"}, {"login", digitado}, {"senha", "abcd"}});
    } catch (const CadastroInvalidoError& e) {
      erro = e.what();
    }
    EXPECT_EQ(erro, "O login '" + std::string(normalizado) + "' já está em uso.") << digitado;
  }
}

// Cinco erros seguidos de um login não esperam; a partir daí cada tentativa daquele login espera
// mais (também com a senha certa), um login que não existe é tratado igual, e a senha certa zera.
TEST_F(Usuarios, TentativasErradasSeguidasEsperamCadaVezMais) {
  std::vector<int64_t> esperas;
  auto agora = std::chrono::steady_clock::now();
  us::detail::definir_relogio_login({[&] { return agora; },
                                     [&](std::chrono::milliseconds d) { esperas.push_back(d.count()); }});
  criar_usuario("Ana", "ana", "senha-ana");
  auto tentar = [](const char* login, const char* senha) {
    Sessao g = database::nova_sessao_global();
    try {
      us::autenticar(g, login, senha);
      return true;
    } catch (const AutenticacaoError&) {
      return false;
    }
  };
  for (const char* login : {"ana", "ninguem"}) {
    esperas.clear();
    for (int i = 0; i < 7; ++i) EXPECT_FALSE(tentar(login, "errada"));
    EXPECT_EQ(esperas, (std::vector<int64_t>{1000, 2000})) << login;
  }
  // Outro login não é atrasado pelos erros dos dois acima.
  esperas.clear();
  criar_usuario("Bia", "bia", "senha-bia");
  EXPECT_TRUE(tentar("bia", "senha-bia"));
  // A senha certa também espera, e depois dela a contagem recomeça.
  EXPECT_TRUE(tentar(" ANA ", "senha-ana"));
  EXPECT_EQ(esperas, (std::vector<int64_t>{4000}));
  esperas.clear();
  for (int i = 0; i < 5; ++i) EXPECT_FALSE(tentar("ana", "errada"));
  EXPECT_TRUE(esperas.empty());
  // Passados 15 minutos da falha mais antiga, ela deixa de contar.
  EXPECT_FALSE(tentar("ana", "errada"));
  EXPECT_EQ(esperas, (std::vector<int64_t>{1000}));
  esperas.clear();
  agora += us::JANELA_FALHAS + std::chrono::seconds(1);
  EXPECT_TRUE(tentar("ana", "senha-ana"));
  EXPECT_TRUE(esperas.empty());
  us::detail::definir_relogio_login({[] { return std::chrono::steady_clock::now(); },
                                     [](std::chrono::milliseconds d) { std::this_thread::sleep_for(d); }});
  // O banco da instalação segue com as suas duas tabelas.
  EXPECT_EQ(sqlite(banco_instalacao(), "SELECT group_concat(name, ',') FROM (SELECT name FROM sqlite_master "
                                       "WHERE type = 'table' AND name NOT LIKE 'sqlite_%' ORDER BY name)"),
            "empresas_instaladas,usuarios");
}

}  // namespace
