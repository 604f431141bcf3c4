// A lista de produtos com 20.000 linhas na janela de verdade (WebKitGTK, com Xvfb próprio quando
// não há tela): abrir a tela e buscar, medidos dentro da página do clique até a tabela desenhada
// (performance.now e um quadro de animação depois, para contar a pintura). A referência, medida
// na mesma execução, é a mesma listagem pela ponte sem janela (o que a página recebe: a primeira
// página de 50, com o total); a razão diz quanto a página acrescenta ao sistema. A meta é ficar
// abaixo de 200 ms por gesto. A lista inteira pela ponte (o que exportar pede) fica medida à parte.
//
//   build/bench_pagina_lista [--benchmark_filter=...]
#include <benchmark/benchmark.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <thread>

#include "api/vevazo_api.hpp"
#include "bench/apoio_fixtures.hpp"
#include "janela/janela.hpp"
#include "janela/piloto.hpp"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using nlohmann::json;
using quelta::api::VevazoApi;
using quelta::janela::Janela;

constexpr int LINHAS = 20000;

// Xvfb numa tela livre quando o programa roda sem DISPLAY (máquina de CI).
pid_t xvfb = 0;
void garantir_tela() {
  if (std::getenv("DISPLAY")) return;
  for (int n = 70; n < 90; ++n) {
    if (fs::exists("/tmp/.X11-unix/X" + std::to_string(n)) || fs::exists("/tmp/.X" + std::to_string(n) + "-lock"))
      continue;
    const std::string tela = ":" + std::to_string(n);
    xvfb = fork();
    if (xvfb == 0) {
      freopen("/dev/null", "w", stderr);
      execlp("Xvfb", "Xvfb", tela.c_str(), "-screen", "0", "1280x800x24", "-nolisten", "tcp", nullptr);
      _exit(127);
    }
    for (int i = 0; i < 100 && !fs::exists("/tmp/.X11-unix/X" + std::to_string(n)); ++i)
      std::this_thread::sleep_for(50ms);
    setenv("DISPLAY", tela.c_str(), 1);
    return;
  }
  throw std::runtime_error("nenhuma tela X livre para o Xvfb");
}

std::string js(Janela& j, const std::string& script) {
  auto f = j.avaliar(script);
  if (f.wait_for(30s) != std::future_status::ready) throw std::runtime_error("script sem resposta: " + script);
  return f.get();
}

bool esperar_js(Janela& j, const std::string& condicao) {
  for (int i = 0; i < 2000; ++i) {
    try {
      if (js(j, "!!(" + condicao + ")") == "true") return true;
    } catch (const std::exception&) {
    }
    std::this_thread::sleep_for(10ms);
  }
  return false;
}

// Mede na página: roda `acao`, espera `pronto` a cada quadro e devolve os milissegundos até o
// quadro seguinte ao que ficou pronto.
double medir(Janela& j, const std::string& acao, const std::string& pronto) {
  js(j, "window.__medida = null; (function(){ var t0 = performance.now(); " + acao +
            "; (function passo(){ if (" + pronto + ") requestAnimationFrame(function(){ window.__fim = "
            "performance.now(); window.__medida = window.__fim - t0; }); else requestAnimationFrame(passo); })(); })(); true");
  if (!esperar_js(j, "window.__medida !== null")) throw std::runtime_error("a lista não ficou pronta: " + pronto);
  return std::stod(js(j, "window.__medida"));
}

Janela* g_janela = nullptr;
VevazoApi* g_api = nullptr;

const char* const LISTA_PRONTA =
    "document.querySelector('#tela-titulo') && document.querySelector('#tela-titulo').textContent === "
    "'Gerenciar Produtos' && document.querySelectorAll('#lista-tabela tbody tr[data-id]').length > 0";

void BM_PonteListarProdutos(benchmark::State& st) {
  for (auto _ : st) benchmark::DoNotOptimize(g_api->chamar_texto("listar_produtos", R"(["", true])"));
}

void BM_PontePrimeiraPagina(benchmark::State& st) {
  for (auto _ : st) benchmark::DoNotOptimize(g_api->chamar_texto("listar_produtos", R"(["", true, 50, 0])"));
}

// A lista inteira pedida pela página, sem desenhar: o custo da ponte e do transporte até o
// JavaScript de 20.000 resumos (o que exportar pede).
void BM_JanelaSoPonte(benchmark::State& st) {
  for (auto _ : st) {
    js(*g_janela, "window.__r = null; window.vevazo.api.listar_produtos('', true).then(function(r){ window.__r = r; }); true");
    st.SetIterationTime(medir(*g_janela, "", "window.__r !== null") / 1000);
  }
}

void BM_JanelaAbrirProdutos(benchmark::State& st) {
  for (auto _ : st) {
    js(*g_janela, "document.querySelector('[data-tela=inicio]').click(); true");
    esperar_js(*g_janela, "document.querySelector('#inicio-saudacao')");
    st.SetIterationTime(medir(*g_janela, "document.querySelector('[data-tela=produtos]').click()", LISTA_PRONTA) / 1000);
  }
}

void BM_JanelaBuscar(benchmark::State& st) {
  js(*g_janela, "document.querySelector('[data-tela=produtos]').click(); true");
  esperar_js(*g_janela, LISTA_PRONTA);
  bool filtro = false;
  for (auto _ : st) {
    // Alterna entre uma busca que acha uma parte e a lista inteira de volta.
    filtro = !filtro;
    const std::string termo = filtro ? "cafe" : "";
    const std::string antes = js(*g_janela, "document.querySelector('#lista-contador').textContent");
    st.SetIterationTime(
        medir(*g_janela,
              "var b = document.querySelector('#lista-busca'); b.value = '" + termo +
                  "'; b.dispatchEvent(new KeyboardEvent('keydown', {key: 'Enter'}))",
              "document.querySelector('#lista-contador').textContent !== " + antes) /
        1000);
  }
}

BENCHMARK(BM_PonteListarProdutos)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_PontePrimeiraPagina)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_JanelaSoPonte)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(10);
BENCHMARK(BM_JanelaAbrirProdutos)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(10);
BENCHMARK(BM_JanelaBuscar)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(10);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  garantir_tela();
  setenv("QUELTA_SENHA_INICIAL", "Bench1234", 1);
  bench_apoio::PastaBench pasta("quelta_bench_pagina");
  {
    quelta::database::Sessao s = quelta::database::nova_sessao();
    bench_apoio::gerar_produtos(s, LINHAS);
  }
  VevazoApi api;
  g_api = &api;
  api.chamar("entrar", json::array({"admin", "Bench1234"}));
  api.chamar("trocar_senha", json::array({"Bench1234", "Bench#2026x"}));

  quelta::janela::Parametros p;
  p.pasta_ui = fs::path(QUELTA_FONTE) / "ui";
  p.largura = 1024;
  p.altura = 700;
  p.maximizada = false;
  auto janela = quelta::janela::criar_janela(
      p, [&api](const std::string& op, const std::string& args) { return api.chamar_texto(op, args); });
  api.definir_janela(janela.get());
  g_janela = janela.get();
  int codigo = 0;
  quelta::janela::rodar_com_piloto(*janela, [&] {
    try {
      if (!esperar_js(*janela, "document.querySelector('[data-tela=produtos]')"))
        throw std::runtime_error("a página não abriu o sistema");
      benchmark::RunSpecifiedBenchmarks();
      // Razão por gesto: medianas da página contra a da ponte, na mesma execução.
      const double ponte = bench_apoio::mediana_ms([&] { api.chamar_texto("listar_produtos", R"(["", true, 50, 0])"); }, 5);
      std::vector<double> abrir, buscar;
      for (int i = 0; i < 5; ++i) {
        js(*janela, "document.querySelector('[data-tela=inicio]').click(); true");
        esperar_js(*janela, "document.querySelector('#inicio-saudacao')");
        abrir.push_back(medir(*janela, "document.querySelector('[data-tela=produtos]').click()", LISTA_PRONTA));
      }
      std::sort(abrir.begin(), abrir.end());
      // Só o que a página faz com a resposta na mão: a lista genérica montada sobre as 20.000
      // linhas já recebidas, sem a ponte.
      js(*janela, "window.__r = null; window.vevazo.api.listar_produtos('', true).then(function(r){ window.__r = r; }); true");
      esperar_js(*janela, "window.__r !== null");
      js(*janela, "import('./js/lista.js').then(function(m){ window.__lista = m; }); true");
      esperar_js(*janela, "window.__lista");
      std::vector<double> desenho;
      for (int i = 0; i < 5; ++i) {
        desenho.push_back(medir(*janela,
            "var el = document.createElement('div'); document.querySelector('#conteudo').replaceChildren(el);"
            "window.__lista.montarLista(el, { titulo: 'Produtos', singular: 'Produto', campoRotulo: 'descricao',"
            " colunas: ['codigo_barras', 'descricao', 'unidade', {nome: 'preco', tipo: 'moeda'}, {nome: 'estoque', tipo: 'decimal'}],"
            " listar: function(){ return Promise.resolve({ ok: true, registros: window.__r.produtos }); } })",
            "document.querySelectorAll('#lista-tabela tbody tr[data-id]').length > 0"));
      }
      std::sort(desenho.begin(), desenho.end());
      // O piso da medida: um quadro sem nada a fazer (a espera do quadro de animação seguinte).
      std::vector<double> piso;
      for (int i = 0; i < 5; ++i) piso.push_back(medir(*janela, "", "true"));
      std::sort(piso.begin(), piso.end());
      std::printf("%d produtos: ponte (listar_produtos, primeira página) %.1f ms; abrir a tela na janela %.1f ms, razão %.2f; "
                  "desenho depois da resposta %.1f ms (um quadro vazio: %.1f ms)\n",
                  LINHAS, ponte, abrir[2], abrir[2] / ponte, desenho[2], piso[2]);
      std::fflush(stdout);
    } catch (const std::exception& e) {
      std::fprintf(stderr, "bench_pagina_lista: %s\n", e.what());
      codigo = 1;
    }
  });
  api.definir_janela(nullptr);
  benchmark::Shutdown();
  if (xvfb > 0) {
    kill(xvfb, SIGTERM);
    waitpid(xvfb, nullptr, 0);
  }
  return codigo;
}
